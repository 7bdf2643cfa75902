/*
 * kcheck: the checks that the kernel-module tests run inside the QEMU guest,
 * each against the real kernel interface a user program meets (ioctls,
 * routing netlink, packet sockets, sysfs, a video node).  Built static, as
 * the guest has no C library.  Every check prints "KTEST: PASS name" or
 * "KTEST: FAIL name: reason"; the exit status is 1 when any check failed.
 *
 *   kcheck devices NAME...        device kind, flags, address, MTU defaults
 *   kcheck features NAME          offload features and time-stamping info
 *   kcheck newlink                creating links of kind "dummy" by netlink
 *   kcheck xmit NAME              frames from every CPU counted as sent
 *   kcheck xmit-concurrent NAME   counters read while two CPUs send
 *   kcheck tstamp NAME            software transmit time stamps
 *   kcheck hwaddr NAME            address changes on a running device
 *   kcheck mtu NAME               MTU without a range
 *   kcheck carrier NAME           carrier on and off
 *   kcheck absent NAME...         no such devices
 *   kcheck querycap DEV DRV CARD  VIDIOC_QUERYCAP driver and card fields
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <linux/errqueue.h>
#include <linux/ethtool.h>
#include <linux/if_arp.h>
#include <linux/if_ether.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <linux/net_tstamp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <linux/videodev2.h>

static int failures;

static void pass(const char *name)
{
	printf("KTEST: PASS %s\n", name);
	fflush(stdout);
}

static void fail(const char *name, const char *fmt, ...)
{
	va_list ap;

	printf("KTEST: FAIL %s: ", name);
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	printf("\n");
	fflush(stdout);
	failures++;
}

/* Reads a sysfs attribute of a network device as text without the newline;
 * empty on failure. */
static void read_attr(const char *dev, const char *attr, char *buf, size_t len)
{
	char path[256];
	ssize_t n;
	int fd;

	buf[0] = '\0';
	snprintf(path, sizeof(path), "/sys/class/net/%s/%s", dev, attr);
	fd = open(path, O_RDONLY);
	if (fd < 0)
		return;
	n = read(fd, buf, len - 1);
	close(fd);
	if (n < 0)
		n = 0;
	buf[n] = '\0';
	while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == ' '))
		buf[--n] = '\0';
}

static long long attr_num(const char *dev, const char *attr)
{
	char buf[64];

	read_attr(dev, attr, buf, sizeof(buf));
	if (!buf[0])
		return -1;
	return strtoll(buf, NULL, 0);
}

static int write_attr(const char *dev, const char *attr, const char *value)
{
	char path[256];
	int fd, err = 0;

	snprintf(path, sizeof(path), "/sys/class/net/%s/%s", dev, attr);
	fd = open(path, O_WRONLY);
	if (fd < 0)
		return -errno;
	if (write(fd, value, strlen(value)) < 0)
		err = -errno;
	close(fd);
	return err;
}

static int inet_sock(void)
{
	int s = socket(AF_INET, SOCK_DGRAM, 0);

	if (s < 0) {
		perror("socket");
		exit(2);
	}
	return s;
}

static int get_flags(const char *dev, short *flags)
{
	struct ifreq ifr;
	int s = inet_sock(), err = 0;

	memset(&ifr, 0, sizeof(ifr));
	snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", dev);
	if (ioctl(s, SIOCGIFFLAGS, &ifr) < 0)
		err = -errno;
	else
		*flags = ifr.ifr_flags;
	close(s);
	return err;
}

static int set_up(const char *dev, int up)
{
	struct ifreq ifr;
	int s = inet_sock(), err = 0;

	memset(&ifr, 0, sizeof(ifr));
	snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", dev);
	if (ioctl(s, SIOCGIFFLAGS, &ifr) < 0) {
		err = -errno;
	} else {
		if (up)
			ifr.ifr_flags |= IFF_UP;
		else
			ifr.ifr_flags &= ~IFF_UP;
		if (ioctl(s, SIOCSIFFLAGS, &ifr) < 0)
			err = -errno;
	}
	close(s);
	return err;
}

static int get_hwaddr(const char *dev, unsigned char mac[6])
{
	struct ifreq ifr;
	int s = inet_sock(), err = 0;

	memset(&ifr, 0, sizeof(ifr));
	snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", dev);
	if (ioctl(s, SIOCGIFHWADDR, &ifr) < 0)
		err = -errno;
	else
		memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
	close(s);
	return err;
}

static int set_hwaddr(const char *dev, const unsigned char mac[6])
{
	struct ifreq ifr;
	int s = inet_sock(), err = 0;

	memset(&ifr, 0, sizeof(ifr));
	snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", dev);
	ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
	memcpy(ifr.ifr_hwaddr.sa_data, mac, 6);
	if (ioctl(s, SIOCSIFHWADDR, &ifr) < 0)
		err = -errno;
	close(s);
	return err;
}

static int set_mtu(const char *dev, int mtu)
{
	struct ifreq ifr;
	int s = inet_sock(), err = 0;

	memset(&ifr, 0, sizeof(ifr));
	snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", dev);
	ifr.ifr_mtu = mtu;
	if (ioctl(s, SIOCSIFMTU, &ifr) < 0)
		err = -errno;
	close(s);
	return err;
}

static int ethtool(const char *dev, void *cmd)
{
	struct ifreq ifr;
	int s = inet_sock(), err = 0;

	memset(&ifr, 0, sizeof(ifr));
	snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", dev);
	ifr.ifr_data = cmd;
	if (ioctl(s, SIOCETHTOOL, &ifr) < 0)
		err = -errno;
	close(s);
	return err;
}

static void format_mac(const unsigned char mac[6], char out[18])
{
	snprintf(out, 18, "%02x:%02x:%02x:%02x:%02x:%02x",
		 mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

/* ---- devices ---------------------------------------------------------- */

static void check_devices(int n, char **names)
{
	unsigned char macs[16][6];
	char label[96];
	int i, j;

	if (n > 16)
		n = 16;
	for (i = 0; i < n; i++) {
		const char *dev = names[i];
		short flags = 0;
		char mac[18];
		int err;

		snprintf(label, sizeof(label), "device-%s", dev);
		err = get_flags(dev, &flags);
		if (err) {
			fail(label, "SIOCGIFFLAGS: %s", strerror(-err));
			continue;
		}
		if (!(flags & IFF_NOARP) || (flags & IFF_MULTICAST) ||
		    !(flags & IFF_BROADCAST)) {
			fail(label, "flags 0x%x: want NOARP and BROADCAST, no MULTICAST",
			     (unsigned)flags & 0xffff);
			continue;
		}
		if (attr_num(dev, "type") != ARPHRD_ETHER) {
			fail(label, "type %lld, want Ethernet", attr_num(dev, "type"));
			continue;
		}
		if (attr_num(dev, "mtu") != 1500 ||
		    attr_num(dev, "tx_queue_len") != 1000) {
			fail(label, "mtu %lld, queue length %lld: want Ethernet defaults",
			     attr_num(dev, "mtu"), attr_num(dev, "tx_queue_len"));
			continue;
		}
		/* 1 is NET_ADDR_RANDOM */
		if (attr_num(dev, "addr_assign_type") != 1) {
			fail(label, "address kind %lld, want random (1)",
			     attr_num(dev, "addr_assign_type"));
			continue;
		}
		err = get_hwaddr(dev, macs[i]);
		if (err) {
			fail(label, "SIOCGIFHWADDR: %s", strerror(-err));
			continue;
		}
		format_mac(macs[i], mac);
		if ((macs[i][0] & 0x01) || !(macs[i][0] & 0x02)) {
			fail(label, "address %s: want unicast, locally administered", mac);
			continue;
		}
		if (attr_num(dev, "statistics/tx_packets") != 0 ||
		    attr_num(dev, "statistics/rx_packets") != 0) {
			fail(label, "fresh device has non-zero counters");
			continue;
		}
		pass(label);
	}
	for (i = 0; i < n; i++)
		for (j = i + 1; j < n; j++)
			if (!memcmp(macs[i], macs[j], 6)) {
				fail("device-addresses-distinct", "%s and %s share an address",
				     names[i], names[j]);
				return;
			}
	if (n > 1)
		pass("device-addresses-distinct");
}

static void check_absent(int n, char **names)
{
	char label[96];
	int i;

	for (i = 0; i < n; i++) {
		snprintf(label, sizeof(label), "absent-%s", names[i]);
		if (if_nametoindex(names[i]))
			fail(label, "device exists");
		else
			pass(label);
	}
}

/* ---- features and time-stamping info ---------------------------------- */

/* The offloads a dummy device claims, by the kernel's feature names. */
static const char *const wanted_features[] = {
	"tx-scatter-gather", "tx-scatter-gather-fraglist",
	"tx-checksum-ip-generic", "highdma", "tx-lockless",
	"tx-tcp-segmentation", "tx-tcp-ecn-segmentation",
	"tx-tcp-mangleid-segmentation", "tx-tcp6-segmentation",
	"tx-sctp-segmentation", "tx-udp-segmentation", "tx-gso-list",
	"tx-gre-segmentation", "tx-gre-csum-segmentation",
	"tx-ipxip4-segmentation", "tx-ipxip6-segmentation",
	"tx-udp_tnl-segmentation", "tx-udp_tnl-csum-segmentation",
};

static void check_features(const char *dev)
{
	struct ethtool_sset_info *sset = calloc(1, sizeof(*sset) + sizeof(uint32_t));
	struct ethtool_gstrings *names = NULL;
	struct ethtool_gfeatures *feat = NULL;
	struct ethtool_ts_info ts = { .cmd = ETHTOOL_GET_TS_INFO };
	uint32_t count, blocks, i, k;
	int err;

	if (!sset)
		exit(2);
	sset->cmd = ETHTOOL_GSSET_INFO;
	sset->sset_mask = 1ULL << ETH_SS_FEATURES;
	err = ethtool(dev, sset);
	count = err ? 0 : sset->data[0];
	free(sset);
	if (!count) {
		fail("features", "ETHTOOL_GSSET_INFO: %s", strerror(-err));
		goto ts;
	}
	blocks = (count + 31) / 32;
	names = calloc(1, sizeof(*names) + count * ETH_GSTRING_LEN);
	feat = calloc(1, sizeof(*feat) + blocks * sizeof(feat->features[0]));
	if (!names || !feat)
		exit(2);
	names->cmd = ETHTOOL_GSTRINGS;
	names->string_set = ETH_SS_FEATURES;
	names->len = count;
	feat->cmd = ETHTOOL_GFEATURES;
	feat->size = blocks;
	if ((err = ethtool(dev, names)) || (err = ethtool(dev, feat))) {
		fail("features", "ethtool: %s", strerror(-err));
		goto ts;
	}
	for (k = 0; k < sizeof(wanted_features) / sizeof(wanted_features[0]); k++) {
		const char *want = wanted_features[k];
		char label[96];

		snprintf(label, sizeof(label), "feature-%s", want);
		for (i = 0; i < count; i++)
			if (!strncmp((char *)names->data + i * ETH_GSTRING_LEN, want,
				     ETH_GSTRING_LEN))
				break;
		if (i == count) {
			fail(label, "the kernel has no such feature");
			continue;
		}
		if (!(feat->features[i / 32].active & (1u << (i % 32))))
			fail(label, "not active");
		else if (!(feat->features[i / 32].available & (1u << (i % 32))) &&
			 !(feat->features[i / 32].never_changed & (1u << (i % 32))))
			fail(label, "not among the changeable or fixed features");
		else
			pass(label);
	}
ts:
	free(names);
	free(feat);
	err = ethtool(dev, &ts);
	if (err)
		fail("ts-info", "ETHTOOL_GET_TS_INFO: %s", strerror(-err));
	else if (ts.so_timestamping != (SOF_TIMESTAMPING_TX_SOFTWARE |
					SOF_TIMESTAMPING_RX_SOFTWARE |
					SOF_TIMESTAMPING_SOFTWARE) ||
		 ts.phc_index != -1)
		fail("ts-info", "so_timestamping 0x%x, phc %d", ts.so_timestamping,
		     ts.phc_index);
	else
		pass("ts-info");
}

/* ---- routing netlink -------------------------------------------------- */

struct nlreq {
	struct nlmsghdr nh;
	struct ifinfomsg ifi;
	char attrs[512];
};

static void add_attr(struct nlreq *r, int type, const void *data, int len)
{
	struct rtattr *rta = (struct rtattr *)((char *)r + NLMSG_ALIGN(r->nh.nlmsg_len));

	rta->rta_type = type;
	rta->rta_len = RTA_LENGTH(len);
	if (len)
		memcpy(RTA_DATA(rta), data, len);
	r->nh.nlmsg_len = NLMSG_ALIGN(r->nh.nlmsg_len) + RTA_ALIGN(rta->rta_len);
}

/* Sends one request and returns the kernel's answer: 0 or -errno. */
static int nl_talk(struct nlreq *r)
{
	struct sockaddr_nl kernel = { .nl_family = AF_NETLINK };
	char buf[8192];
	int s, err = -EPROTO;
	ssize_t n;

	s = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
	if (s < 0) {
		perror("netlink socket");
		exit(2);
	}
	r->nh.nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
	r->nh.nlmsg_seq = 1;
	if (sendto(s, r, r->nh.nlmsg_len, 0, (struct sockaddr *)&kernel,
		   sizeof(kernel)) < 0) {
		err = -errno;
		goto out;
	}
	n = recv(s, buf, sizeof(buf), 0);
	if (n < 0) {
		err = -errno;
		goto out;
	}
	for (struct nlmsghdr *h = (struct nlmsghdr *)buf; NLMSG_OK(h, (size_t)n);
	     h = NLMSG_NEXT(h, n)) {
		if (h->nlmsg_type == NLMSG_ERROR) {
			err = ((struct nlmsgerr *)NLMSG_DATA(h))->error;
			break;
		}
	}
out:
	close(s);
	return err;
}

static int new_link(const char *name, const unsigned char *addr, int addr_len)
{
	struct nlreq r;
	struct rtattr *linkinfo;

	memset(&r, 0, sizeof(r));
	r.nh.nlmsg_len = NLMSG_LENGTH(sizeof(struct ifinfomsg));
	r.nh.nlmsg_type = RTM_NEWLINK;
	r.nh.nlmsg_flags = NLM_F_CREATE | NLM_F_EXCL;
	r.ifi.ifi_family = AF_UNSPEC;
	add_attr(&r, IFLA_IFNAME, name, strlen(name) + 1);
	if (addr)
		add_attr(&r, IFLA_ADDRESS, addr, addr_len);
	linkinfo = (struct rtattr *)((char *)&r + NLMSG_ALIGN(r.nh.nlmsg_len));
	add_attr(&r, IFLA_LINKINFO, NULL, 0);
	add_attr(&r, IFLA_INFO_KIND, "dummy", strlen("dummy"));
	linkinfo->rta_len = (char *)&r + r.nh.nlmsg_len - (char *)linkinfo;
	return nl_talk(&r);
}

static int del_link(const char *name)
{
	struct nlreq r;

	memset(&r, 0, sizeof(r));
	r.nh.nlmsg_len = NLMSG_LENGTH(sizeof(struct ifinfomsg));
	r.nh.nlmsg_type = RTM_DELLINK;
	r.ifi.ifi_family = AF_UNSPEC;
	add_attr(&r, IFLA_IFNAME, name, strlen(name) + 1);
	return nl_talk(&r);
}

static void check_newlink(void)
{
	static const struct {
		const char *label;
		const char *name;
		int has_addr;
		unsigned char addr[8];
		int len;
		int want;	/* 0 or -errno */
		int kind;	/* address kind of the new device: 1 random, 3 set */
	} cases[] = {
		{ "newlink-no-address", "nl0", 0, { 0 }, 0, 0, 1 },
		{ "newlink-unicast", "nl1", 1, { 0x02, 0x11, 0x22, 0x33, 0x44, 0x55 }, 6, 0, 3 },
		{ "newlink-global-unicast", "nl2", 1, { 0x00, 0x16, 0x3e, 0x01, 0x02, 0x03 }, 6, 0, 3 },
		{ "newlink-5-byte-address", "nl3", 1, { 0x02, 0x11, 0x22, 0x33, 0x44 }, 5, -EINVAL, 0 },
		{ "newlink-7-byte-address", "nl4", 1, { 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66 }, 7, -EINVAL, 0 },
		{ "newlink-empty-address", "nl5", 1, { 0 }, 0, -EINVAL, 0 },
		{ "newlink-multicast", "nl6", 1, { 0x01, 0x00, 0x5e, 0x00, 0x00, 0x01 }, 6, -EADDRNOTAVAIL, 0 },
		{ "newlink-broadcast", "nl7", 1, { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }, 6, -EADDRNOTAVAIL, 0 },
		{ "newlink-zero", "nl8", 1, { 0 }, 6, -EADDRNOTAVAIL, 0 },
	};
	size_t i;

	for (i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const char *label = cases[i].label;
		int got = new_link(cases[i].name, cases[i].has_addr ? cases[i].addr : NULL,
				   cases[i].len);
		unsigned char mac[6];

		if (got != cases[i].want) {
			fail(label, "answer %d (%s), want %d", got, strerror(-got),
			     cases[i].want);
			if (got == 0)
				del_link(cases[i].name);
			continue;
		}
		if (cases[i].want) {
			if (if_nametoindex(cases[i].name))
				fail(label, "refused, but the device exists");
			else
				pass(label);
			continue;
		}
		if (attr_num(cases[i].name, "addr_assign_type") != cases[i].kind) {
			fail(label, "address kind %lld, want %d",
			     attr_num(cases[i].name, "addr_assign_type"), cases[i].kind);
		} else if (get_hwaddr(cases[i].name, mac) ||
			   (cases[i].has_addr && memcmp(mac, cases[i].addr, 6))) {
			fail(label, "the device does not carry the requested address");
		} else {
			short flags = 0;

			get_flags(cases[i].name, &flags);
			if (!(flags & IFF_NOARP) || (flags & IFF_MULTICAST))
				fail(label, "flags 0x%x are not a dummy device's", flags);
			else
				pass(label);
		}
		if (del_link(cases[i].name))
			fail(label, "cannot delete the device again");
	}
	/* A second device of the same name is refused by the core, not us. */
	if (new_link("nldup", NULL, 0) == 0) {
		int again = new_link("nldup", NULL, 0);

		if (again != -EEXIST)
			fail("newlink-duplicate-name", "answer %d, want %d", again, -EEXIST);
		else
			pass("newlink-duplicate-name");
		del_link("nldup");
	} else {
		fail("newlink-duplicate-name", "first device refused");
	}
}

/* ---- transmission ------------------------------------------------------ */

static int send_frames(const char *dev, int count, int len, int cpu)
{
	struct sockaddr_ll to = { .sll_family = AF_PACKET };
	unsigned char frame[2048];
	cpu_set_t set;
	int s, i;

	if (cpu >= 0) {
		CPU_ZERO(&set);
		CPU_SET(cpu, &set);
		if (sched_setaffinity(0, sizeof(set), &set) < 0)
			return -errno;
	}
	s = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
	if (s < 0)
		return -errno;
	to.sll_ifindex = if_nametoindex(dev);
	to.sll_halen = 6;
	memset(frame, 0, sizeof(frame));
	memset(frame, 0xff, 6);		/* broadcast destination */
	frame[6] = 0x02;		/* a locally administered source */
	frame[12] = 0x88;		/* local experimental EtherType */
	frame[13] = 0xb5;
	memset(to.sll_addr, 0xff, 6);
	for (i = 0; i < count; i++) {
		if (sendto(s, frame, len, 0, (struct sockaddr *)&to, sizeof(to)) != len) {
			int err = -errno;

			close(s);
			return err ? err : -EIO;
		}
	}
	close(s);
	return 0;
}

static void check_xmit(const char *dev)
{
	static const struct {
		int cpu, count, len;
	} bursts[] = {
		{ 0, 10, 60 }, { 1, 7, 1514 }, { 0, 3, 100 }, { 1, 1, 14 },
	};
	long long want_packets = 0, want_bytes = 0;
	int ncpu = sysconf(_SC_NPROCESSORS_ONLN);
	size_t i;
	int err;

	err = set_up(dev, 1);
	if (err) {
		fail("xmit", "cannot bring %s up: %s", dev, strerror(-err));
		return;
	}
	for (i = 0; i < sizeof(bursts) / sizeof(bursts[0]); i++) {
		int cpu = bursts[i].cpu < ncpu ? bursts[i].cpu : 0;
		pid_t pid = fork();
		int status;

		/* A child per burst, pinned to its CPU, so every CPU's own
		 * counters take part in the sum. */
		if (pid == 0)
			_exit(send_frames(dev, bursts[i].count, bursts[i].len, cpu) ? 1 : 0);
		if (pid < 0 || waitpid(pid, &status, 0) < 0 || status != 0) {
			fail("xmit", "sending burst %zu failed", i);
			return;
		}
		want_packets += bursts[i].count;
		want_bytes += (long long)bursts[i].count * bursts[i].len;
	}
	if (ncpu < 2)
		printf("kcheck: one CPU only, the per-CPU sum is not exercised\n");

	if (attr_num(dev, "statistics/tx_packets") != want_packets ||
	    attr_num(dev, "statistics/tx_bytes") != want_bytes)
		fail("xmit-counted", "sent %lld/%lld bytes, counted %lld/%lld",
		     want_packets, want_bytes, attr_num(dev, "statistics/tx_packets"),
		     attr_num(dev, "statistics/tx_bytes"));
	else
		pass("xmit-counted");

	static const char *const untouched[] = {
		"rx_packets", "rx_bytes", "rx_errors", "rx_dropped", "tx_errors",
		"tx_dropped", "multicast", "collisions",
	};
	for (i = 0; i < sizeof(untouched) / sizeof(untouched[0]); i++) {
		char attr[64];

		snprintf(attr, sizeof(attr), "statistics/%s", untouched[i]);
		if (attr_num(dev, attr) != 0) {
			fail("xmit-only-tx-counted", "%s is %lld", untouched[i],
			     attr_num(dev, attr));
			return;
		}
	}
	pass("xmit-only-tx-counted");

	/* A frame to a device that is down is refused before the driver. */
	set_up(dev, 0);
	err = send_frames(dev, 1, 60, -1);
	if (err != -ENETDOWN)
		fail("xmit-down-refused", "answer %d, want %d", err, -ENETDOWN);
	else if (attr_num(dev, "statistics/tx_packets") != want_packets)
		fail("xmit-down-refused", "a refused frame was counted");
	else
		pass("xmit-down-refused");
}

/* The device's transmit counters as one snapshot of the kernel's statistics
 * (RTM_GETLINK, IFLA_STATS64): packets and bytes come from one reading. */
static int link_stats(int s, int ifindex, uint64_t *packets, uint64_t *bytes)
{
	struct nlreq r;
	char buf[16384];
	ssize_t n;

	memset(&r, 0, sizeof(r));
	r.nh.nlmsg_len = NLMSG_LENGTH(sizeof(struct ifinfomsg));
	r.nh.nlmsg_type = RTM_GETLINK;
	r.nh.nlmsg_flags = NLM_F_REQUEST;
	r.ifi.ifi_family = AF_UNSPEC;
	r.ifi.ifi_index = ifindex;
	if (send(s, &r, r.nh.nlmsg_len, 0) < 0)
		return -errno;
	n = recv(s, buf, sizeof(buf), 0);
	if (n < 0)
		return -errno;
	for (struct nlmsghdr *h = (struct nlmsghdr *)buf; NLMSG_OK(h, (size_t)n);
	     h = NLMSG_NEXT(h, n)) {
		struct ifinfomsg *ifi = NLMSG_DATA(h);
		int len = IFLA_PAYLOAD(h);

		if (h->nlmsg_type == NLMSG_ERROR)
			return ((struct nlmsgerr *)NLMSG_DATA(h))->error;
		if (h->nlmsg_type != RTM_NEWLINK)
			continue;
		for (struct rtattr *a = IFLA_RTA(ifi); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
			if (a->rta_type == IFLA_STATS64) {
				struct rtnl_link_stats64 st;

				memcpy(&st, RTA_DATA(a), sizeof(st));
				*packets = st.tx_packets;
				*bytes = st.tx_bytes;
				return 0;
			}
		}
	}
	return -ENODATA;
}

/*
 * Two CPUs send frames of one length while this process reads the counters
 * as fast as it can.  At the end both totals are exact; on the way the packet
 * count never goes back, and on a 32-bit machine, where a 64-bit counter is
 * two words, every reading has bytes = packets x length: the per-CPU
 * sequence counts keep a reader from seeing a half-made update.  (A 64-bit
 * kernel promises no such pairing, so there only the totals count.)
 */
static void check_xmit_concurrent(const char *dev)
{
	enum { FRAMES = 4000, LEN = 60 };
	int ifindex = if_nametoindex(dev), ncpu = sysconf(_SC_NPROCESSORS_ONLN);
	uint64_t base_p = 0, base_b = 0, p = 0, b = 0, last_p = 0;
	unsigned long readings = 0, torn = 0, backwards = 0;
	pid_t writers[2];
	int s, i, err, running;

	if (set_up(dev, 1)) {
		fail("xmit-concurrent", "cannot bring %s up", dev);
		return;
	}
	s = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
	if (s < 0 || (err = link_stats(s, ifindex, &base_p, &base_b))) {
		fail("xmit-concurrent", "reading statistics: %s", strerror(errno));
		return;
	}
	for (i = 0; i < 2; i++) {
		writers[i] = fork();
		if (writers[i] == 0)
			_exit(send_frames(dev, FRAMES, LEN, i % (ncpu > 1 ? 2 : 1)) ? 1 : 0);
	}
	do {
		int status;

		running = 0;
		for (i = 0; i < 2; i++)
			if (writers[i] > 0 && waitpid(writers[i], &status, WNOHANG) == 0)
				running = 1;
		if (link_stats(s, ifindex, &p, &b))
			break;
		readings++;
		p -= base_p;
		b -= base_b;
		if (b != p * LEN)
			torn++;
		if (p < last_p)
			backwards++;
		last_p = p;
	} while (running);
	close(s);
	set_up(dev, 0);

	if (p != 2 * FRAMES || b != 2 * FRAMES * LEN)
		fail("xmit-concurrent-totals", "counted %llu/%llu, want %d/%d",
		     (unsigned long long)p, (unsigned long long)b, 2 * FRAMES,
		     2 * FRAMES * LEN);
	else
		pass("xmit-concurrent-totals");
	if (backwards)
		fail("xmit-concurrent-monotonic", "%lu of %lu readings went back",
		     backwards, readings);
	else
		pass("xmit-concurrent-monotonic");
	if (sizeof(long) == 4) {
		if (torn)
			fail("xmit-concurrent-consistent",
			     "%lu of %lu readings had bytes and packets apart", torn, readings);
		else
			pass("xmit-concurrent-consistent");
	}
	printf("kcheck: %lu readings during the transmission\n", readings);
}

static void check_tstamp(const char *dev)
{
	int flags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE;
	struct sockaddr_ll to = { .sll_family = AF_PACKET };
	unsigned char frame[64] = { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02 };
	char control[512], data[256];
	struct iovec iov = { data, sizeof(data) };
	struct msghdr msg = { 0 };
	struct cmsghdr *cm;
	int s, tries, found = 0;

	set_up(dev, 1);
	s = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
	if (s < 0 || setsockopt(s, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof(flags))) {
		fail("tstamp-software-tx", "socket: %s", strerror(errno));
		return;
	}
	to.sll_ifindex = if_nametoindex(dev);
	frame[12] = 0x88;
	frame[13] = 0xb5;
	if (sendto(s, frame, sizeof(frame), 0, (struct sockaddr *)&to, sizeof(to)) < 0) {
		fail("tstamp-software-tx", "send: %s", strerror(errno));
		close(s);
		return;
	}
	/* The stamp arrives on the error queue; allow the stack a moment. */
	for (tries = 0; tries < 500 && !found; tries++) {
		msg.msg_iov = &iov;
		msg.msg_iovlen = 1;
		msg.msg_control = control;
		msg.msg_controllen = sizeof(control);
		if (recvmsg(s, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
			usleep(10000);
			continue;
		}
/* musl's CMSG_NXTHDR compares a signed with an unsigned length. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
		for (cm = CMSG_FIRSTHDR(&msg); cm; cm = CMSG_NXTHDR(&msg, cm)) {
			if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_TIMESTAMPING) {
				struct timespec ts[3];

				memcpy(ts, CMSG_DATA(cm), sizeof(ts));
				if (ts[0].tv_sec || ts[0].tv_nsec)
					found = 1;
			}
		}
#pragma GCC diagnostic pop
	}
	close(s);
	if (found)
		pass("tstamp-software-tx");
	else
		fail("tstamp-software-tx", "no software time stamp on the error queue");
	set_up(dev, 0);
}

/* ---- address, MTU and carrier ------------------------------------------ */

static void check_hwaddr(const char *dev)
{
	static const struct {
		const char *label;
		unsigned char mac[6];
		int want;
	} cases[] = {
		{ "hwaddr-live-change", { 0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0x01 }, 0 },
		{ "hwaddr-live-global", { 0x00, 0x16, 0x3e, 0xaa, 0xbb, 0x02 }, 0 },
		{ "hwaddr-multicast-refused", { 0x01, 0x00, 0x5e, 0x00, 0x00, 0x01 }, -EADDRNOTAVAIL },
		{ "hwaddr-zero-refused", { 0 }, -EADDRNOTAVAIL },
	};
	unsigned char before[6], after[6];
	size_t i;
	int err;

	/* Changing the address while running is allowed for this device. */
	err = set_up(dev, 1);
	if (err) {
		fail("hwaddr", "cannot bring %s up: %s", dev, strerror(-err));
		return;
	}
	for (i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		get_hwaddr(dev, before);
		err = set_hwaddr(dev, cases[i].mac);
		get_hwaddr(dev, after);
		if (err != cases[i].want)
			fail(cases[i].label, "answer %d, want %d", err, cases[i].want);
		else if (!err && memcmp(after, cases[i].mac, 6))
			fail(cases[i].label, "address not taken");
		else if (!err && attr_num(dev, "addr_assign_type") != 3)
			fail(cases[i].label, "address kind %lld, want set (3)",
			     attr_num(dev, "addr_assign_type"));
		else if (err && memcmp(after, before, 6))
			fail(cases[i].label, "refused, but the address changed");
		else
			pass(cases[i].label);
	}
	set_up(dev, 0);
}

static void check_mtu(const char *dev)
{
	static const struct {
		int mtu, want;
	} cases[] = {
		{ 9000, 0 }, { 65535, 0 }, { 68, 0 }, { 1, 0 }, { 1500, 0 }, { -1, -EINVAL },
	};
	size_t i;

	for (i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		char label[64];
		int err = set_mtu(dev, cases[i].mtu);

		snprintf(label, sizeof(label), "mtu-%d", cases[i].mtu);
		if (err != cases[i].want)
			fail(label, "answer %d, want %d", err, cases[i].want);
		else if (!err && attr_num(dev, "mtu") != cases[i].mtu)
			fail(label, "mtu reads %lld", attr_num(dev, "mtu"));
		else
			pass(label);
	}
}

static int oper_matches(const char *oper, long long carrier)
{
	int down = strcmp(oper, "down") == 0;

	return carrier ? !down : down;
}

static void check_carrier(const char *dev)
{
	static const struct {
		const char *label;
		const char *write;
		long long carrier;
	} steps[] = {
		{ "carrier-initially-on", NULL, 1 },
		{ "carrier-off", "0", 0 },
		{ "carrier-off-again", "0", 0 },
		{ "carrier-on", "1", 1 },
	};
	size_t i;
	int err;

	err = set_up(dev, 1);
	if (err) {
		fail("carrier", "cannot bring %s up: %s", dev, strerror(-err));
		return;
	}
	for (i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
		char oper[32];

		if (steps[i].write && (err = write_attr(dev, "carrier", steps[i].write))) {
			fail(steps[i].label, "writing carrier: %s", strerror(-err));
			continue;
		}
		/* The operational state follows through the link watcher, which
		 * may hold a carrier loss back for a second: down
		 * without carrier, else "unknown" (never changed) or "up". */
		for (int t = 0; t < 500; t++) {
			read_attr(dev, "operstate", oper, sizeof(oper));
			if (oper_matches(oper, steps[i].carrier))
				break;
			usleep(10000);
		}
		if (attr_num(dev, "carrier") != steps[i].carrier)
			fail(steps[i].label, "carrier reads %lld", attr_num(dev, "carrier"));
		else if (!oper_matches(oper, steps[i].carrier))
			fail(steps[i].label, "operstate %s", oper);
		else
			pass(steps[i].label);
	}
	set_up(dev, 0);
}

/* ---- video node -------------------------------------------------------- */

static void check_querycap(const char *node, const char *driver, const char *card)
{
	struct v4l2_capability cap;
	int fd = open(node, O_RDWR);

	if (fd < 0) {
		fail("querycap-ioctl", "open %s: %s", node, strerror(errno));
		return;
	}
	memset(&cap, 0x5a, sizeof(cap));
	if (ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
		fail("querycap-ioctl", "VIDIOC_QUERYCAP: %s", strerror(errno));
	} else if (memchr(cap.driver, 0, sizeof(cap.driver)) == NULL ||
		   memchr(cap.card, 0, sizeof(cap.card)) == NULL) {
		fail("querycap-ioctl", "driver or card field not terminated");
	} else if (strcmp((char *)cap.driver, driver) || strcmp((char *)cap.card, card)) {
		fail("querycap-ioctl", "driver \"%s\" card \"%s\", want \"%s\" \"%s\"",
		     (char *)cap.driver, (char *)cap.card, driver, card);
	} else {
		pass("querycap-ioctl");
	}
	close(fd);
}

int main(int argc, char **argv)
{
	const char *cmd = argc > 1 ? argv[1] : "";

	setvbuf(stdout, NULL, _IOLBF, 0);
	if (!strcmp(cmd, "devices") && argc > 2)
		check_devices(argc - 2, argv + 2);
	else if (!strcmp(cmd, "absent") && argc > 2)
		check_absent(argc - 2, argv + 2);
	else if (!strcmp(cmd, "features") && argc == 3)
		check_features(argv[2]);
	else if (!strcmp(cmd, "newlink") && argc == 2)
		check_newlink();
	else if (!strcmp(cmd, "xmit") && argc == 3)
		check_xmit(argv[2]);
	else if (!strcmp(cmd, "xmit-concurrent") && argc == 3)
		check_xmit_concurrent(argv[2]);
	else if (!strcmp(cmd, "tstamp") && argc == 3)
		check_tstamp(argv[2]);
	else if (!strcmp(cmd, "hwaddr") && argc == 3)
		check_hwaddr(argv[2]);
	else if (!strcmp(cmd, "mtu") && argc == 3)
		check_mtu(argv[2]);
	else if (!strcmp(cmd, "carrier") && argc == 3)
		check_carrier(argv[2]);
	else if (!strcmp(cmd, "querycap") && argc == 5)
		check_querycap(argv[2], argv[3], argv[4]);
	else {
		fprintf(stderr, "kcheck: unknown or incomplete command '%s'\n", cmd);
		return 2;
	}
	return failures ? 1 : 0;
}
