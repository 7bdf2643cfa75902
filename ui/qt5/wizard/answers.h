// The answers the user gives in the wizard.  VarnelWizard holds them (it
// derives from VarnelAnswers) and the pages read and write the fields
// directly; the script generator reads them.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "varnel/spindle.h"

class QProcess;

enum class InterfaceType : int { Ethernet = 0, Wireless = 1, Bonded = 2, Unknown = 3 };

struct NetworkInterface {
  InterfaceType type = InterfaceType::Unknown;
  QString mac;  // "AA:BB:CC:DD:EE:FF", empty when unknown
};

struct StaticAddress {
  bool use = false;
  QString address;
  QString prefix;   // prefix length in decimal
  QString gateway;  // may be empty
  QString dns;
};

struct VarnelAnswers {
  enum Arch {
    aarch64 = 0, armv7, mips, mips64, mipsel, mips64el, pmmx, ppc, ppc64,
    x86_64, UnknownCPU
  };
  enum Subarch { NoSubarch = 0, PowerMac, pSeries, PowerNV };
  enum PackageType { Standard = 0, Mobile, Compact, TextOnly, Custom };
  // A fixed underlying type: a stored value outside the list is still a
  // valid Desktop, which the package tables treat as KDE.
  enum Desktop : int { KDE = 0, LXQt, MATE, XFCE };

  VarnelAnswers();

  QVector<QPair<QString, Arch>> arches;
  QByteArray mirror_domain;
  QByteArray version = "stable";
  QStringList repositories;
  QStringList signing_keys;
  Arch arch = UnknownCPU;
  Subarch subarch = NoSubarch;
  std::vector<Varnel::Spindle::Disk> disks;
  QVector<QProcess *> tools;
  bool erase = false;
  bool new_disklabel = false;
  QByteArray chosen_disk;
  bool firmware = true;
  QMap<QByteArray, NetworkInterface> interfaces;
  QByteArray chosen_auto_iface;
  bool network = false;
  bool net_dhcp = false;
  StaticAddress ipv4;
  StaticAddress ipv6;
  bool bootloader = true;
  bool eudev = true;
  int binsh = 0;  // 0 Dash, 1 Bash
  int init = 0;   // 0 s6-linux-init, 1 SysV Init
  PackageType pkgtype = Standard;
  Desktop desktop = KDE;
  QStringList selected_packages;
  QByteArray kernel = "dravo-kernel";
};

// The download server of the distribution.
extern const char kMirrorDomain[];
