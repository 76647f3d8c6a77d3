// Product code reaching for test support: the check must name the line.
#include "test_support/fixture.h"
