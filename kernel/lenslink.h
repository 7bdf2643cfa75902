/* SPDX-License-Identifier: GPL-2.0 */
/*
 * lenslink: functions shared by the camera-interface media drivers: finding
 * the sensor that feeds an entity, and the driver and card names of the
 * capability query.
 */
#ifndef LENSLINK_H
#define LENSLINK_H

#include <linux/device.h>
#include <linux/videodev2.h>
#include <media/media-entity.h>
#include <media/v4l2-subdev.h>

/* Group ids by which a driver marks its sub-devices as image sensors. */
#define LENSLINK_GRP_ID_SENSOR		(1 << 8)
#define LENSLINK_GRP_ID_IS_SENSOR	(1 << 9)

/*
 * The sensor sub-device upstream of @entity, following the first enabled
 * link of each first sink pad through other sub-devices; NULL when the chain
 * ends, reaches something that is not a sub-device, or loops.  The caller
 * holds the media graph's lock or has the pipeline streaming.
 */
struct v4l2_subdev *fimc_find_remote_sensor(struct media_entity *entity);

/* Fills @cap's driver and card fields with the name of @dev's driver,
 * truncated to fit and always NUL-terminated. */
void __fimc_vidioc_querycap(struct device *dev, struct v4l2_capability *cap);

#endif
