// Scripted keys on the headless console, a fresh screen and colour table for each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/strings.h"

class Headless : public ::testing::Test {
protected:
    rt::HeadlessConsole* con = nullptr;

    void SetUp() override { start({}); }
    void TearDown() override {
        rt::menu_clear();
        rt::set_field_help({});
    }
    // Starts again with these keys on a blank screen in the colour display's colours.
    void start(const std::vector<int>& keys, bool colour_display = true) {
        auto c = std::make_unique<rt::HeadlessConsole>(keys);
        c->set_colour_display(colour_display);
        con = c.get();
        rt::set_console(std::move(c));
        rt::clear_type_ahead();
        rt::screen().reset();
        rt::menu_clear();
        kx::colour_defaults();
    }
    rt::Screen& scr() { return rt::screen(); }
    const std::vector<rt::HeadlessConsole::Snapshot>& shots() { return con->snapshots(); }
};
