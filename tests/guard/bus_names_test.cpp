/*
 * Checks which D-Bus names instance_bus_names() derives from an application identifier, and which
 * identifiers it turns down with an error.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>

using platform::shell::instance_bus_names;

TEST(InstanceBusNames, FollowTheApplicationIdentifier) {
    struct Case {
        const char* identifier;
        const char* bus_name;
        const char* object_path;
        const char* interface_name;
    };
    // D-Bus allows a hyphen in a bus name but not in an object path or interface name, so
    // "my-site" stays as it is in the first and becomes "my_site" in the other two.
    const Case cases[] = {
        {"app.quarn.client", "app.quarn.client.SingleInstance", "/app/quarn/client/SingleInstance",
         "app.quarn.client.SingleInstance"},
        {"org.my-site.Viewer_2", "org.my-site.Viewer_2.SingleInstance",
         "/org/my_site/Viewer_2/SingleInstance", "org.my_site.Viewer_2.SingleInstance"},
    };
    for (const auto& c : cases) {
        auto names = instance_bus_names(c.identifier);
        ASSERT_TRUE(names) << c.identifier;
        EXPECT_EQ(names->bus_name, c.bus_name);
        EXPECT_EQ(names->object_path, c.object_path);
        EXPECT_EQ(names->interface_name, c.interface_name);
    }
}

TEST(InstanceBusNames, RefuseIdentifiersTheBusCannotCarry) {
    // Covers a single element, empty elements, a leading digit, a unique connection name and
    // characters the bus does not allow.
    for (const char* identifier : {"", "client", "app..client", "app.1quarn", ":1.42", "app.quarn/client",
                                   ".app.quarn", "app quarn.client"}) {
        auto names = instance_bus_names(identifier);
        ASSERT_FALSE(names) << identifier;
        EXPECT_NE(names.error().message().find("application identifier"), std::string::npos);
    }
}
