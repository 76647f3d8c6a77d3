// A test may use test support: the check must let it pass.
#include <gtest/gtest.h>

#include "low/low.h"
#include "test_support/fixture.h"
