// SPDX-License-Identifier: GPL-2.0
/*
 * lenslink: common functions of the camera-interface media drivers.  The
 * module has no state, no initialisation and no exit: it only exports the
 * two functions declared in lenslink.h.
 */
#include <linux/module.h>
#include <linux/string.h>
#include <media/media-device.h>

#include "kcompat.h"
#include "lenslink.h"

/* Used when an entity belongs to no media device, so its graph size is
 * unknown; real camera pipelines are a handful of entities long. */
#define LENSLINK_WALK_FALLBACK_LIMIT 64

/*
 * How many links the walk from @entity may follow.  A chain without a loop
 * enters each entity at most once, and a media device never has more
 * entities than its highest allocated entity index, so more hops than that
 * mean the links form a cycle.
 */
static unsigned int lenslink_walk_limit(const struct media_entity *entity)
{
	const struct media_device *mdev = entity->graph_obj.mdev;

	if (mdev && mdev->entity_internal_idx_max > 0)
		return mdev->entity_internal_idx_max;
	return LENSLINK_WALK_FALLBACK_LIMIT;
}

struct v4l2_subdev *fimc_find_remote_sensor(struct media_entity *entity)
{
	unsigned int limit, hops;
	struct media_pad *pad;
	struct v4l2_subdev *sd;

	/* An entity without pads has nothing upstream. */
	if (!entity->num_pads || !entity->pads)
		return NULL;

	limit = lenslink_walk_limit(entity);
	pad = &entity->pads[0];
	for (hops = 0; pad->flags & MEDIA_PAD_FL_SINK; hops++) {
		if (hops >= limit)
			return NULL;
		pad = media_pad_remote_pad_first(pad);
		if (!pad || !is_media_entity_v4l2_subdev(pad->entity))
			break;

		sd = media_entity_to_v4l2_subdev(pad->entity);
		if (sd->grp_id == LENSLINK_GRP_ID_SENSOR ||
		    sd->grp_id == LENSLINK_GRP_ID_IS_SENSOR)
			return sd;

		/* A linked entity has pads: the link ends on one of them. */
		pad = &sd->entity.pads[0];
	}
	return NULL;
}
EXPORT_SYMBOL(fimc_find_remote_sensor);

void __fimc_vidioc_querycap(struct device *dev, struct v4l2_capability *cap)
{
	strscpy(cap->driver, dev->driver->name, sizeof(cap->driver));
	strscpy(cap->card, dev->driver->name, sizeof(cap->card));
}
EXPORT_SYMBOL(__fimc_vidioc_querycap);

MODULE_LICENSE("GPL");
