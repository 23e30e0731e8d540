#include "bbm/BBMgr_Skip.h"

BB_SCHEME_AS(BBMgr_Skip_Atmel_Largepage, BBMgr_Skip, 0xB5, "Skip with Atmel BBM Largepage");
