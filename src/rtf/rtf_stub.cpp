#include "rtf/rtf.h"
// Placeholder until the reader and writer land.
