// An include the check cannot read: it must name the line.
#define HEADER "high/high.h"
#include HEADER
