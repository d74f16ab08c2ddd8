#include "rtf/rtf.h"
