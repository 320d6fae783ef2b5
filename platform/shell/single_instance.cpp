#include "shell/single_instance.h"

namespace platform::shell {

// Until the bus guard exists every copy runs on its own.
Result<InstanceRole> claim_single_instance(std::string_view, HandOverCallback) { return InstanceRole::Independent; }

} // namespace platform::shell
