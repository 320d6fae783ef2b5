#pragma once

#include "config/app_config.h"

#include <string>

// The configuration as one JSON object, its keys the field names plus
// "logs_dir". Secrets show only whether they are set.
std::string config_json(const quarn::config::AppConfig& config);
