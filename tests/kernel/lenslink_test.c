// SPDX-License-Identifier: GPL-2.0
/*
 * lenslink_test: calls lenslink's two functions the way a camera-interface
 * driver does.  Loading it binds platform drivers whose names are 15, 16, 20
 * and 38 characters long, builds a media device with video nodes, bridge
 * and sensor sub-devices linked into chains (one of them a loop), and checks
 * what both functions answer.  Each result goes to the kernel log as
 * "lenslink_test: PASS name" or "lenslink_test: FAIL name: reason", closed by
 * "lenslink_test: done P passed, F failed".  The video nodes stay registered
 * while the module is loaded; their capability query is answered by
 * __fimc_vidioc_querycap for the 20-character driver, so user space can check
 * the fields as an application sees them.
 */
#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/platform_device.h>
#include <linux/string.h>
#include <media/media-device.h>
#include <media/v4l2-dev.h>
#include <media/v4l2-device.h>
#include <media/v4l2-fh.h>
#include <media/v4l2-ioctl.h>
#include <media/v4l2-subdev.h>

#include "lenslink.h"

static int passed, failed;

static void result(const char *name, bool ok, const char *why)
{
	if (ok) {
		passed++;
		pr_info("PASS %s\n", name);
	} else {
		failed++;
		pr_info("FAIL %s: %s\n", name, why);
	}
}

/* ---- drivers with names of several lengths ------------------------------ */

static const char *const driver_names[] = {
	"lens-driver-015",				/* 15: fits the driver field */
	"lens-driver-0016",				/* 16: one too many for it */
	"lens-driver-00000020",				/* 20 */
	"lens-driver-00000000000000000000000038",	/* 38: too long for the card */
};
#define NDRIVERS ARRAY_SIZE(driver_names)
#define QUERYCAP_DRIVER 2	/* the driver whose name the video nodes report */

static int probe_ok(struct platform_device *pdev)
{
	return 0;
}

static struct platform_driver drivers[NDRIVERS];
static struct platform_device *pdevs[NDRIVERS];
static unsigned int ndrivers, npdevs;

static int bind_drivers(void)
{
	unsigned int i;
	int err;

	for (i = 0; i < NDRIVERS; i++) {
		drivers[i].driver.name = driver_names[i];
		drivers[i].probe = probe_ok;
		err = platform_driver_register(&drivers[i]);
		if (err)
			return err;
		ndrivers++;
		pdevs[i] = platform_device_register_simple(driver_names[i], -1, NULL, 0);
		if (IS_ERR(pdevs[i]))
			return PTR_ERR(pdevs[i]);
		npdevs++;
		if (!pdevs[i]->dev.driver)
			return -ENODEV;
	}
	return 0;
}

static void check_querycap(void)
{
	static const unsigned int want_len[NDRIVERS][2] = {
		{ 15, 15 }, { 15, 16 }, { 15, 20 }, { 15, 31 },
	};
	struct v4l2_capability cap;
	unsigned int i;
	char label[48];

	for (i = 0; i < NDRIVERS; i++) {
		const char *name = driver_names[i];
		const char *why = NULL;
		size_t dl = want_len[i][0], cl = want_len[i][1];

		snprintf(label, sizeof(label), "querycap-name-%zu", strlen(name));
		memset(&cap, 0x5a, sizeof(cap));
		__fimc_vidioc_querycap(&pdevs[i]->dev, &cap);
		if (strnlen(cap.driver, sizeof(cap.driver)) != dl ||
		    memcmp(cap.driver, name, dl))
			why = "driver field is not the name cut to 15 characters";
		else if (strnlen(cap.card, sizeof(cap.card)) != cl || memcmp(cap.card, name, cl))
			why = "card field is not the name cut to 31 characters";
		else if (cap.version != 0x5a5a5a5a || cap.bus_info[0] != 0x5a)
			why = "fields other than driver and card were written";
		result(label, !why, why);
	}
}

/* ---- the media graph --------------------------------------------------- */

static struct media_device mdev;
static struct v4l2_device v4l2_dev;
static bool mdev_inited, v4l2_registered, mdev_registered;

struct test_subdev {
	struct v4l2_subdev sd;
	struct media_pad pads[2];
	bool registered;
};

struct test_video {
	struct video_device vdev;
	struct media_pad pad;
	bool registered;
};

static const struct v4l2_subdev_ops no_subdev_ops;

enum {
	SD_BRIDGE_A, SD_SENSOR_A, SD_BRIDGE_B, SD_SENSOR_B, SD_BRIDGE_C, SD_SENSOR_C,
	SD_SENSOR_D, SD_BRIDGE_E, SD_BRIDGE_F, SD_SENSOR_F, SD_BRIDGE_G, SD_SENSOR_G1,
	SD_SENSOR_G2, SD_LOOP_X, SD_LOOP_Y, SD_LONELY, SD_PADLESS, NSUBDEVS
};
enum { VID_A, VID_B, VID_C, VID_D, VID_OUT_E, VID_F, VID_G, VID_H, NVIDEOS };

static struct test_subdev subdevs[NSUBDEVS];
static struct test_video videos[NVIDEOS];

/* A bridge has a sink pad 0 and a source pad 1, a sensor a source pad 0. */
static int add_subdev(int idx, const char *name, u32 grp_id, bool bridge, bool padless)
{
	struct test_subdev *t = &subdevs[idx];
	int err;

	v4l2_subdev_init(&t->sd, &no_subdev_ops);
	strscpy(t->sd.name, name, sizeof(t->sd.name));
	t->sd.grp_id = grp_id;
	t->sd.entity.function = bridge ? MEDIA_ENT_F_VID_IF_BRIDGE : MEDIA_ENT_F_CAM_SENSOR;
	if (padless) {
		err = media_entity_pads_init(&t->sd.entity, 0, NULL);
	} else if (bridge) {
		t->pads[0].flags = MEDIA_PAD_FL_SINK;
		t->pads[1].flags = MEDIA_PAD_FL_SOURCE;
		err = media_entity_pads_init(&t->sd.entity, 2, t->pads);
	} else {
		t->pads[0].flags = MEDIA_PAD_FL_SOURCE;
		err = media_entity_pads_init(&t->sd.entity, 1, t->pads);
	}
	if (err)
		return err;
	err = v4l2_device_register_subdev(&v4l2_dev, &t->sd);
	if (!err)
		t->registered = true;
	return err;
}

static int test_querycap(struct file *file, void *priv, struct v4l2_capability *cap)
{
	__fimc_vidioc_querycap(&pdevs[QUERYCAP_DRIVER]->dev, cap);
	return 0;
}

static const struct v4l2_file_operations video_fops = {
	.owner = THIS_MODULE,
	.open = v4l2_fh_open,
	.release = v4l2_fh_release,
	.unlocked_ioctl = video_ioctl2,
};

static const struct v4l2_ioctl_ops video_ioctl_ops = {
	.vidioc_querycap = test_querycap,
};

static DEFINE_MUTEX(video_lock);

/* A capture node takes data in (sink pad); an output node gives it out. */
static int add_video(int idx, const char *name, bool output)
{
	struct test_video *t = &videos[idx];
	struct video_device *vdev = &t->vdev;
	int err;

	strscpy(vdev->name, name, sizeof(vdev->name));
	vdev->v4l2_dev = &v4l2_dev;
	vdev->fops = &video_fops;
	vdev->ioctl_ops = &video_ioctl_ops;
	vdev->release = video_device_release_empty;
	vdev->lock = &video_lock;
	vdev->vfl_dir = output ? VFL_DIR_TX : VFL_DIR_RX;
	vdev->device_caps = output ? V4L2_CAP_VIDEO_OUTPUT : V4L2_CAP_VIDEO_CAPTURE;
	t->pad.flags = output ? MEDIA_PAD_FL_SOURCE : MEDIA_PAD_FL_SINK;
	err = media_entity_pads_init(&vdev->entity, 1, &t->pad);
	if (err)
		return err;
	err = video_register_device(vdev, VFL_TYPE_VIDEO, -1);
	if (!err)
		t->registered = true;
	return err;
}

static struct media_entity *sd_ent(int idx)
{
	return &subdevs[idx].sd.entity;
}

static struct media_entity *vid_ent(int idx)
{
	return &videos[idx].vdev.entity;
}

static int link(struct media_entity *src, u16 src_pad, struct media_entity *sink,
		u16 sink_pad, bool enabled)
{
	return media_create_pad_link(src, src_pad, sink, sink_pad,
				     enabled ? MEDIA_LNK_FL_ENABLED : 0);
}

static int build_graph(void)
{
	struct device *dev = &pdevs[QUERYCAP_DRIVER]->dev;
	int err;

	mdev.dev = dev;
	strscpy(mdev.model, "lenslink test", sizeof(mdev.model));
	media_device_init(&mdev);
	mdev_inited = true;
	v4l2_dev.mdev = &mdev;
	err = v4l2_device_register(dev, &v4l2_dev);
	if (err)
		return err;
	v4l2_registered = true;

	if ((err = add_subdev(SD_BRIDGE_A, "bridge a", 0, true, false)) ||
	    (err = add_subdev(SD_SENSOR_A, "sensor a", LENSLINK_GRP_ID_SENSOR, false, false)) ||
	    (err = add_subdev(SD_BRIDGE_B, "bridge b", 0, true, false)) ||
	    (err = add_subdev(SD_SENSOR_B, "sensor b", LENSLINK_GRP_ID_IS_SENSOR, false, false)) ||
	    (err = add_subdev(SD_BRIDGE_C, "bridge c", 0, true, false)) ||
	    (err = add_subdev(SD_SENSOR_C, "sensor c", 1 << 10, false, false)) ||
	    (err = add_subdev(SD_SENSOR_D, "sensor d", LENSLINK_GRP_ID_SENSOR, false, false)) ||
	    (err = add_subdev(SD_BRIDGE_E, "bridge e", 0, true, false)) ||
	    (err = add_subdev(SD_BRIDGE_F, "bridge f", 0, true, false)) ||
	    (err = add_subdev(SD_SENSOR_F, "sensor f", LENSLINK_GRP_ID_SENSOR, false, false)) ||
	    (err = add_subdev(SD_BRIDGE_G, "bridge g", 0, true, false)) ||
	    (err = add_subdev(SD_SENSOR_G1, "sensor g1", 1 << 10, false, false)) ||
	    (err = add_subdev(SD_SENSOR_G2, "sensor g2", LENSLINK_GRP_ID_SENSOR, false, false)) ||
	    (err = add_subdev(SD_LOOP_X, "loop x", 0, true, false)) ||
	    (err = add_subdev(SD_LOOP_Y, "loop y", 0, true, false)) ||
	    (err = add_subdev(SD_LONELY, "lonely bridge", 0, true, false)) ||
	    (err = add_subdev(SD_PADLESS, "padless", 0, false, true)))
		return err;

	if ((err = add_video(VID_A, "video a", false)) ||
	    (err = add_video(VID_B, "video b", false)) ||
	    (err = add_video(VID_C, "video c", false)) ||
	    (err = add_video(VID_D, "video d", false)) ||
	    (err = add_video(VID_OUT_E, "video out e", true)) ||
	    (err = add_video(VID_F, "video f", false)) ||
	    (err = add_video(VID_G, "video g", false)) ||
	    (err = add_video(VID_H, "video h", false)))
		return err;

	/* sensor -> bridge -> video node, for three kinds of sensor group */
	if ((err = link(sd_ent(SD_SENSOR_A), 0, sd_ent(SD_BRIDGE_A), 0, true)) ||
	    (err = link(sd_ent(SD_BRIDGE_A), 1, vid_ent(VID_A), 0, true)) ||
	    (err = link(sd_ent(SD_SENSOR_B), 0, sd_ent(SD_BRIDGE_B), 0, true)) ||
	    (err = link(sd_ent(SD_BRIDGE_B), 1, vid_ent(VID_B), 0, true)) ||
	    (err = link(sd_ent(SD_SENSOR_C), 0, sd_ent(SD_BRIDGE_C), 0, true)) ||
	    (err = link(sd_ent(SD_BRIDGE_C), 1, vid_ent(VID_C), 0, true)) ||
	    /* sensor straight into a video node */
	    (err = link(sd_ent(SD_SENSOR_D), 0, vid_ent(VID_D), 0, true)) ||
	    /* an output video node feeding a bridge */
	    (err = link(vid_ent(VID_OUT_E), 0, sd_ent(SD_BRIDGE_E), 0, true)) ||
	    /* the only link into video f is disabled */
	    (err = link(sd_ent(SD_SENSOR_F), 0, sd_ent(SD_BRIDGE_F), 0, true)) ||
	    (err = link(sd_ent(SD_BRIDGE_F), 1, vid_ent(VID_F), 0, false)) ||
	    /* bridge g: a disabled link first, then the enabled one */
	    (err = link(sd_ent(SD_SENSOR_G1), 0, sd_ent(SD_BRIDGE_G), 0, false)) ||
	    (err = link(sd_ent(SD_SENSOR_G2), 0, sd_ent(SD_BRIDGE_G), 0, true)) ||
	    (err = link(sd_ent(SD_BRIDGE_G), 1, vid_ent(VID_G), 0, true)) ||
	    /* loop x and loop y feed each other; loop x also feeds video h */
	    (err = link(sd_ent(SD_LOOP_Y), 1, sd_ent(SD_LOOP_X), 0, true)) ||
	    (err = link(sd_ent(SD_LOOP_X), 1, sd_ent(SD_LOOP_Y), 0, true)) ||
	    (err = link(sd_ent(SD_LOOP_X), 1, vid_ent(VID_H), 0, true)))
		return err;

	err = media_device_register(&mdev);
	if (!err)
		mdev_registered = true;
	return err;
}

static void check_find_sensor(void)
{
	static const struct {
		const char *name;
		bool video;
		int start;
		int want;	/* sub-device index, or -1 for none */
	} cases[] = {
		{ "sensor-through-bridge-group-256", true, VID_A, SD_SENSOR_A },
		{ "sensor-through-bridge-group-512", true, VID_B, SD_SENSOR_B },
		{ "other-group-is-no-sensor", true, VID_C, -1 },
		{ "sensor-directly-upstream", true, VID_D, SD_SENSOR_D },
		{ "from-a-bridge", false, SD_BRIDGE_A, SD_SENSOR_A },
		{ "video-node-upstream", false, SD_BRIDGE_E, -1 },
		{ "disabled-link", true, VID_F, -1 },
		{ "first-enabled-link", true, VID_G, SD_SENSOR_G2 },
		{ "cycle-from-video-node", true, VID_H, -1 },
		{ "cycle-from-inside", false, SD_LOOP_X, -1 },
		{ "start-at-a-source-pad", false, SD_SENSOR_A, -1 },
		{ "no-link", false, SD_LONELY, -1 },
		{ "entity-without-pads", false, SD_PADLESS, -1 },
	};
	unsigned int i;

	mutex_lock(&mdev.graph_mutex);
	for (i = 0; i < ARRAY_SIZE(cases); i++) {
		struct media_entity *start = cases[i].video ? vid_ent(cases[i].start)
							    : sd_ent(cases[i].start);
		struct v4l2_subdev *want = cases[i].want < 0 ? NULL
							     : &subdevs[cases[i].want].sd;
		struct v4l2_subdev *got = fimc_find_remote_sensor(start);

		result(cases[i].name, got == want,
		       got ? "found the wrong sub-device" : "found none");
	}
	mutex_unlock(&mdev.graph_mutex);

	/* An entity outside any media device (so with no graph size to
	 * bound the walk): nothing to follow.  Registering would set up its
	 * link list; here that is done by hand. */
	{
		static struct media_pad pad = { .flags = MEDIA_PAD_FL_SINK };
		static struct media_entity outside = { .name = "outside" };

		INIT_LIST_HEAD(&outside.links);
		media_entity_pads_init(&outside, 1, &pad);
		result("entity-outside-media-device", !fimc_find_remote_sensor(&outside),
		       "found a sub-device");
	}
}

static void teardown(void)
{
	int i;

	if (mdev_registered)
		media_device_unregister(&mdev);
	for (i = NVIDEOS - 1; i >= 0; i--)
		if (videos[i].registered)
			video_unregister_device(&videos[i].vdev);
	for (i = NSUBDEVS - 1; i >= 0; i--)
		if (subdevs[i].registered)
			v4l2_device_unregister_subdev(&subdevs[i].sd);
	if (v4l2_registered)
		v4l2_device_unregister(&v4l2_dev);
	if (mdev_inited)
		media_device_cleanup(&mdev);
	while (npdevs)
		platform_device_unregister(pdevs[--npdevs]);
	while (ndrivers)
		platform_driver_unregister(&drivers[--ndrivers]);
}

static int __init lenslink_test_init(void)
{
	int err;

	err = bind_drivers();
	result("drivers-bound", !err, "a platform driver or device did not bind");
	if (err)
		goto out;
	check_querycap();

	err = build_graph();
	result("media-graph-built", !err, "building the media graph failed");
	if (err)
		goto out;
	check_find_sensor();
	pr_info("done %d passed, %d failed\n", passed, failed);
	return 0;
out:
	pr_info("done %d passed, %d failed\n", passed, failed);
	teardown();
	return err;
}

static void __exit lenslink_test_exit(void)
{
	teardown();
}

module_init(lenslink_test_init);
module_exit(lenslink_test_exit);
MODULE_LICENSE("GPL");
