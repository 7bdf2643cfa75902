// SPDX-License-Identifier: GPL-2.0
/*
 * dummy: pseudo network devices that accept every packet sent to them,
 * count it and drop it.  Loading registers the link kind "dummy" (so that
 * `ip link add NAME type dummy` can make more of them) and creates
 * `numdummies` devices named dummy0, dummy1, ...
 */
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/init.h>
#include <linux/netdevice.h>
#include <linux/etherdevice.h>
#include <linux/ethtool.h>
#include <linux/percpu.h>
#include <linux/rtnetlink.h>
#include <linux/sched.h>
#include <linux/skbuff.h>
#include <net/rtnetlink.h>

#include "kcompat.h"

#define DRV_NAME "dummy"

static int numdummies = 1;

/* Software segmentation, checksum and scatter-gather: the device never
 * touches packet data, so it can claim everything a stack would offload. */
#define DUMMY_FEATURES                                                      \
	(NETIF_F_SG | NETIF_F_FRAGLIST | NETIF_F_GSO_SOFTWARE | NETIF_F_HW_CSUM | \
	 NETIF_F_HIGHDMA | NETIF_F_LLTX | NETIF_F_GSO_ENCAP_ALL)
KCOMPAT_CHECK_DUMMY_FEATURES(DUMMY_FEATURES);

/* The per-CPU record: transmitted packets and bytes, and on 32-bit machines
 * the sequence count that lets readers see both consistently, aligned to 16:
 * 32 bytes there, 16 on 64-bit machines. */
static_assert(__alignof__(struct pcpu_lstats) == 16);
static_assert(sizeof(struct pcpu_lstats) == (BITS_PER_LONG == 32 ? 32 : 16));

/* All dummy devices share one lock class for their transmit-busy lock, so
 * lockdep does not mix them up with the queues of real hardware. */
static struct lock_class_key qdisc_tx_busylock_key;

/* There is no receive filter to program. */
static void set_multicast_list(struct net_device *dev)
{
}

static void dummy_get_stats64(struct net_device *dev,
			      struct rtnl_link_stats64 *stats)
{
	dev_lstats_read(dev, &stats->tx_packets, &stats->tx_bytes);
}

/* Lockless: each CPU only writes its own counters, inside their sequence
 * count, so readers on 32-bit processors see packets and bytes together. */
static netdev_tx_t dummy_xmit(struct sk_buff *skb, struct net_device *dev)
{
	dev_lstats_add(dev, skb->len);

	if (skb_shinfo(skb)->tx_flags & SKBTX_SW_TSTAMP)
		skb_tstamp_tx(skb, NULL);
	consume_skb(skb);
	return NETDEV_TX_OK;
}

static int dummy_dev_init(struct net_device *dev)
{
	dev->lstats = netdev_alloc_pcpu_stats(struct pcpu_lstats);
	if (!dev->lstats)
		return -ENOMEM;

	dev->qdisc_tx_busylock = &qdisc_tx_busylock_key;
	return 0;
}

static void dummy_dev_uninit(struct net_device *dev)
{
	free_percpu(dev->lstats);
}

static int dummy_change_carrier(struct net_device *dev, bool new_carrier)
{
	if (new_carrier)
		netif_carrier_on(dev);
	else
		netif_carrier_off(dev);
	return 0;
}

static const struct net_device_ops dummy_netdev_ops = {
	.ndo_init		= dummy_dev_init,
	.ndo_uninit		= dummy_dev_uninit,
	.ndo_start_xmit		= dummy_xmit,
	.ndo_set_rx_mode	= set_multicast_list,
	.ndo_set_mac_address	= eth_mac_addr,
	.ndo_validate_addr	= eth_validate_addr,
	.ndo_get_stats64	= dummy_get_stats64,
	.ndo_change_carrier	= dummy_change_carrier,
};

static const struct ethtool_ops dummy_ethtool_ops = {
	.get_ts_info		= ethtool_op_get_ts_info,
};

static void dummy_setup(struct net_device *dev)
{
	ether_setup(dev);

	dev->netdev_ops = &dummy_netdev_ops;
	dev->ethtool_ops = &dummy_ethtool_ops;
	dev->needs_free_netdev = true;

	dev->flags |= IFF_NOARP;
	dev->flags &= ~IFF_MULTICAST;
	dev->priv_flags |= IFF_LIVE_ADDR_CHANGE | IFF_NO_QUEUE;

	dev->features |= DUMMY_FEATURES;
	dev->hw_features |= dev->features;
	dev->hw_enc_features |= dev->features;

	/* Locally administered unicast, origin "random" for user space. */
	eth_hw_addr_random(dev);

	/* No MTU range: any MTU the stack asks for is fine. */
	dev->min_mtu = 0;
	dev->max_mtu = 0;
}

/* A new link from user space may bring its own address: it must be a
 * six-byte unicast address that is not all zeros. */
static int dummy_validate(struct nlattr *tb[], struct nlattr *data[],
			  struct netlink_ext_ack *extack)
{
	if (tb[IFLA_ADDRESS]) {
		if (nla_len(tb[IFLA_ADDRESS]) != ETH_ALEN)
			return -EINVAL;
		if (!is_valid_ether_addr(nla_data(tb[IFLA_ADDRESS])))
			return -EADDRNOTAVAIL;
	}
	return 0;
}

static struct rtnl_link_ops dummy_link_ops __read_mostly = {
	.kind		= DRV_NAME,
	.setup		= dummy_setup,
	.validate	= dummy_validate,
};

/* Called with the routing-netlink lock held. */
static int __init dummy_init_one(void)
{
	struct net_device *dev_dummy;
	int err;

	dev_dummy = alloc_netdev(0, "dummy%d", NET_NAME_ENUM, dummy_setup);
	if (!dev_dummy)
		return -ENOMEM;

	dev_dummy->rtnl_link_ops = &dummy_link_ops;
	err = register_netdevice(dev_dummy);
	if (err < 0) {
		free_netdev(dev_dummy);
		return err;
	}
	return 0;
}

static int __init dummy_init_module(void)
{
	int i, err = 0;

	down_write(&pernet_ops_rwsem);
	rtnl_lock();
	err = __rtnl_link_register(&dummy_link_ops);
	if (err < 0)
		goto out;

	for (i = 0; i < numdummies && !err; i++) {
		err = dummy_init_one();
		cond_resched();
	}
	/* Dropping the link kind also deletes the devices made so far. */
	if (err < 0)
		__rtnl_link_unregister(&dummy_link_ops);

out:
	rtnl_unlock();
	up_write(&pernet_ops_rwsem);
	return err;
}

static void __exit dummy_cleanup_module(void)
{
	rtnl_link_unregister(&dummy_link_ops);
}

module_init(dummy_init_module);
module_exit(dummy_cleanup_module);

module_param(numdummies, int, 0);
MODULE_PARM_DESC(numdummies, "Number of dummy pseudo devices");
MODULE_LICENSE("GPL");
MODULE_ALIAS_RTNL_LINK(DRV_NAME);
