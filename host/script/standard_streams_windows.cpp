#include "host/script/standard_streams.h"

namespace host::script {

// The C runtime opens its own standard streams whatever the parent left.
unsigned keepStandardDescriptors() { return 0; }

}  // namespace host::script
