// toml++ is compiled here, once.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>

namespace qlsim {

void FailTomlCheck(const char* expression)
{
    throw TomlCheckFailed(std::string("the TOML library failed its own check on this file: ") + expression);
}

} // namespace qlsim
