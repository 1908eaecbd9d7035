#pragma once

// What the updater is doing or has found (`UpdateStatus`), and what the user asked for in the
// update dialog during one frame (`UpdateAction`). The controller keeps the status in its shared
// record, the workers produce it as their outcome and the dialog draws a deep copy of it; the
// dialog returns actions, which the controller carries out. Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "updater/release/records.hpp"

namespace dizirev::updater {

// A `notice` is a failure that did not end what is on screen, shown with it: the automatic-check
// switch that could not be stored while a release is offered or work runs, or a failed install
// or reveal of a downloaded release.
namespace status {
struct Idle {};
struct Checking {
    std::optional<std::string> notice = std::nullopt;
};
struct UpToDate {};
struct Available {
    Download release;
    std::optional<std::string> notice = std::nullopt;
};
struct Downloading {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::optional<std::string> notice = std::nullopt;
};
struct Downloaded {
    Download release;
    std::string installer;  // the verified installer in the staging folder
    std::optional<std::string> notice;
};
struct Installing {
    std::optional<std::string> notice = std::nullopt;
};
struct Installed {};
struct Failed {
    std::string message;
};
// An earlier install has not taken effect: `pending` is still recorded at start.
struct Incomplete {};
}  // namespace status

// In this order; the dialog's per-status tables are indexed by it.
using UpdateStatus =
    std::variant<status::Idle, status::Checking, status::UpToDate, status::Available,
                 status::Downloading, status::Downloaded, status::Installing, status::Installed,
                 status::Failed, status::Incomplete>;

namespace action {
struct SetAutomatic {
    bool on = false;
};
struct CheckNow {};
struct StartDownload {
    Download release;
};
struct StartInstall {
    Download release;
    std::string installer;
};
struct ShowInstaller {
    std::string installer;
};
}  // namespace action

using UpdateAction = std::variant<action::SetAutomatic, action::CheckNow, action::StartDownload,
                                  action::StartInstall, action::ShowInstaller>;

}  // namespace dizirev::updater
