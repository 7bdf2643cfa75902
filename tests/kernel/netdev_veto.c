// SPDX-License-Identifier: GPL-2.0
/*
 * netdev_veto: refuses the registration of one network device, so that
 * tests can reach the error path of a driver that registers several.  While
 * loaded it answers the core's post-initialisation notice for the device
 * named `name` with -ENOMEM, which makes register_netdevice undo the
 * device's initialisation and fail.  `vetoed` counts the refusals (a loader
 * may try a failed load a second way).
 */
#include <linux/atomic.h>
#include <linux/module.h>
#include <linux/netdevice.h>
#include <linux/notifier.h>
#include <linux/string.h>

static char *name = "dummy1";
module_param(name, charp, 0444);

static atomic_t vetoed = ATOMIC_INIT(0);
module_param_named(vetoed, vetoed.counter, int, 0444);

static int on_netdev_event(struct notifier_block *nb, unsigned long event, void *ptr)
{
	struct net_device *dev = netdev_notifier_info_to_dev(ptr);

	if (event != NETDEV_POST_INIT || strcmp(dev->name, name))
		return NOTIFY_DONE;
	atomic_inc(&vetoed);
	return notifier_from_errno(-ENOMEM);
}

static struct notifier_block veto_nb = {
	.notifier_call = on_netdev_event,
};

static int __init netdev_veto_init(void)
{
	return register_netdevice_notifier(&veto_nb);
}

static void __exit netdev_veto_exit(void)
{
	unregister_netdevice_notifier(&veto_nb);
}

module_init(netdev_veto_init);
module_exit(netdev_veto_exit);
MODULE_LICENSE("GPL");
