// The stream buffer that carries std::cout into the console.
#pragma once

namespace ic {

// Installs the console's stream buffer on std::cout, once; later calls do
// nothing. Called during static initialisation, before the entry point.
void installOutputStream();

}  // namespace ic
