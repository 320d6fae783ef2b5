#pragma once

#include "config/env_lookup.h"

#include <map>
#include <string>

// A fixed set of variables in place of the process environment.
quarn::config::EnvLookup env_map(std::map<std::string, std::string> variables);

// A user database without an entry for the current user.
quarn::config::UserHomeLookup no_user_home();
