// Resource numbers of the skin engine's file image and of the 33 skins, all
// RCDATA resources of mosun.exe (resources/skins.rc). Included by the .rc.
#pragma once

#define MOSUN_SKIN_ENGINE_RESOURCE 100
#define MOSUN_SKIN_FIRST 1
#define MOSUN_SKIN_LAST 33
