// Product code does not see test support, even from the top portable layer: this must not
// compile.
#include "test_support/zip_builder.h"
