// SPDX-License-Identifier: GPL-2.0
/*
 * kind_taken: holds a link kind (by default "dummy") in the kernel's link
 * registry while loaded, so that tests can see a module that wants the same
 * kind fail to load.  Devices of the kind it holds are plain Ethernet
 * devices without a transmit path; the tests never make any.
 */
#include <linux/etherdevice.h>
#include <linux/module.h>
#include <linux/netdevice.h>
#include <net/rtnetlink.h>

static char *kind = "dummy";
module_param(kind, charp, 0444);

static netdev_tx_t drop_xmit(struct sk_buff *skb, struct net_device *dev)
{
	kfree_skb(skb);
	return NETDEV_TX_OK;
}

static const struct net_device_ops held_netdev_ops = {
	.ndo_start_xmit = drop_xmit,
};

static void held_setup(struct net_device *dev)
{
	ether_setup(dev);
	dev->netdev_ops = &held_netdev_ops;
	dev->needs_free_netdev = true;
}

static struct rtnl_link_ops held_link_ops = {
	.setup = held_setup,
};

static int __init kind_taken_init(void)
{
	held_link_ops.kind = kind;
	return rtnl_link_register(&held_link_ops);
}

static void __exit kind_taken_exit(void)
{
	rtnl_link_unregister(&held_link_ops);
}

module_init(kind_taken_init);
module_exit(kind_taken_exit);
MODULE_LICENSE("GPL");
