// The wizard's pages, one header per page or group of related pages; this
// header gathers them for the wizard and the script generator.
#pragma once

#include "accountpage.h"
#include "bootpage.h"
#include "commitpage.h"
#include "datetimepage.h"
#include "dhcppage.h"
#include "diskpages.h"
#include "firmwarepage.h"
#include "hostnamepage.h"
#include "inputpage.h"
#include "intropage.h"
#include "manualpage.h"
#include "mountpage.h"
#include "networkpages.h"
#include "partitionchoice.h"
#include "rootpage.h"
#include "script.h"
#include "softwarepages.h"
#include "varnelwizardpage.h"
#include "wirelesspage.h"
