// The services the library hands each companion plug-in that asks for them (SetHostServices in
// include/oskloader/plugin.h): its log and the quantisation step of a stored channel.
#pragma once

#include "oskloader/plugin.h"

const oskplugin::HostServices& plugInHostServices();
