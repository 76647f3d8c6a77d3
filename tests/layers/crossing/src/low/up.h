// Reaches up into the layer above, in each way of writing it: the check must name every line.
#pragma once

#include <high/high.h>
#include <low/../high/high.h>
#include "../high/high.h"
#include "high/high.h"
