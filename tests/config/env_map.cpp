/*
 * Wraps fixed answers in closures; the map moves into its closure, and an absent name gives
 * nullopt while an empty value still counts as set.
 */
#include "env_map.h"

quarn::config::EnvLookup env_map(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    };
}

quarn::config::UserHomeLookup no_user_home() {
    return [] { return std::optional<std::filesystem::path>(); };
}
