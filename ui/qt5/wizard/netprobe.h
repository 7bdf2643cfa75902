// Finding the computer's network interfaces (libudev and the hardware
// address ioctl) and how the network pages present one.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QMap>
#include <QString>

#include "answers.h"

// Every network interface of the computer that is not purely virtual
// (virtual wireless and bonded interfaces are kept), by name.
QMap<QByteArray, NetworkInterface> probeInterfaces();

// The kind an interface's device type text (its udev device type, or else
// its numeric "type" attribute) and device path give; false when the device
// is to be skipped.
bool interfaceTypeFor(const QByteArray &typeText, const QByteArray &devicePath,
                      InterfaceType *type);

// The list row of an interface: theme icon and text.
QIcon interfaceIcon(InterfaceType type);
QString interfaceText(const QByteArray &name, InterfaceType type);
