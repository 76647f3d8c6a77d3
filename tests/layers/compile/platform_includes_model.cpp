// The platform library's include path holds no layer above it: this must not compile.
#include <model/ui.h>
