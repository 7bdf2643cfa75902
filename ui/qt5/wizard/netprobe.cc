/*
 * Lists the machine's network interfaces through udev and supplies the icon and label the pages
 * show for them. probeInterfaces walks the "net" subsystem, lets interfaceTypeFor classify or
 * reject each device, and asks the kernel for the hardware address of those it keeps. The result
 * is a map sorted by interface name. A failure to reach udev gives an empty map, not an error.
 */
#include "netprobe.h"
#include "varnelwizardpage.h"

#include <libudev.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDebug>
#include <cstdio>
#include <cstring>

bool interfaceTypeFor(const QByteArray &typeText, const QByteArray &devicePath,
                      InterfaceType *type) {
  // The order matters: bonds live under "/virtual/" in sysfs too, so they must be recognised
  // before that test drops loopback, bridges and the like. When false is returned, *type is left
  // unset.
  if (typeText.contains("wlan")) {
    *type = InterfaceType::Wireless;
  } else if (typeText.contains("bond")) {
    *type = InterfaceType::Bonded;
  } else if (devicePath.contains("/virtual/")) {
    return false;
  } else if (typeText == "1") {
    // Only the hardware type 1 is Ethernet: PPP (512), raw 802.11 (801)
    // and the other types whose number holds a 1 are not.
    *type = InterfaceType::Ethernet;
  } else {
    *type = InterfaceType::Unknown;
  }
  return true;
}

// The hardware address of the interface name, or an empty text.
static QString hardwareAddress(const QByteArray &name) {
  // The socket carries no traffic; the ioctl just needs a descriptor to reach the network layer.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return QString();
  struct ifreq request;
  std::memset(&request, 0, sizeof request);
  // Copying at most IFNAMSIZ - 1 bytes into the zeroed structure guarantees a terminating zero,
  // even for an overlong name.
  std::memcpy(request.ifr_name, name.constData(),
              std::min<size_t>(size_t(name.size()), IFNAMSIZ - 1));
  QString mac;
  if (::ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
    // Read as unsigned, since a negative char would be widened with its sign and print as FFFFFFAB
    // instead of AB.
    const auto *b = reinterpret_cast<const unsigned char *>(request.ifr_hwaddr.sa_data);
    // Six pairs of digits, five colons and the terminating zero: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5]);
    mac = QString::fromLatin1(text);
  }
  ::close(fd);
  return mac;
}

QMap<QByteArray, NetworkInterface> probeInterfaces() {
  QMap<QByteArray, NetworkInterface> interfaces;
  struct udev *udev = udev_new();
  if (!udev) {
    qDebug() << "Can't connect to UDev.";
    return interfaces;
  }
  struct udev_enumerate *enumerator = udev_enumerate_new(udev);
  if (!enumerator) {
    qDebug() << "Uh oh.  UDev is unhappy.";
    udev_unref(udev);
    return interfaces;
  }
  udev_enumerate_add_match_subsystem(enumerator, "net");
  udev_enumerate_scan_devices(enumerator);
  for (struct udev_list_entry *entry = udev_enumerate_get_list_entry(enumerator);
       entry; entry = udev_list_entry_get_next(entry)) {
    const char *path = udev_list_entry_get_name(entry);
    struct udev_device *device = udev_device_new_from_syspath(udev, path);
    if (!device) continue;
    const char *typeText = udev_device_get_devtype(device);
    // Plain wired devices usually carry no devtype, so the numeric sysfs attribute stands in; this
    // is where the "1" tested in interfaceTypeFor comes from.
    if (!typeText) typeText = udev_device_get_sysattr_value(device, "type");
    const char *name = udev_device_get_property_value(device, "INTERFACE");
    InterfaceType type;
    if (!typeText) {
      qDebug() << path << "skipped; no device type.";
    } else if (!name) {
      qDebug() << path << "has no interface name.";
    } else if (interfaceTypeFor(typeText, path, &type)) {
      // The texts from udev belong to the device and die with its unref below, so the key takes
      // its own copy.
      const QByteArray key(name);
      if (!interfaces.contains(key))
        interfaces.insert(key, NetworkInterface{type, hardwareAddress(key)});
    }
    udev_device_unref(device);
  }
  udev_enumerate_unref(enumerator);
  udev_unref(udev);
  return interfaces;
}

QIcon interfaceIcon(InterfaceType type) {
  switch (type) {
    case InterfaceType::Ethernet:
      return varnelIcon("network-wired");
    case InterfaceType::Wireless:
      return varnelIcon("network-wireless");
    default:
      return varnelIcon("network-card");
  }
}

QString interfaceText(const QByteArray &name, InterfaceType type) {
  const QString n = QString::fromUtf8(name);
  switch (type) {
    case InterfaceType::Ethernet:
      // A free function has no tr of its own, so the translation context is named explicitly; it
      // must match the one in the translation files.
      return QCoreApplication::translate("NetworkIfacePage", "Ethernet (%1)").arg(n);
    case InterfaceType::Wireless:
      return QCoreApplication::translate("NetworkIfacePage", "Wi-Fi (%1)").arg(n);
    case InterfaceType::Bonded:
      return QCoreApplication::translate("NetworkIfacePage", "Bond (%1)").arg(n);
    default:
      return n;
  }
}
