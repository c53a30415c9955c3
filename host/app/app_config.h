// Everything about the application that is fixed at build time: names, the window and the
// origin the interface is served from. No configuration file exists on purpose.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::app {

inline constexpr std::string_view kProductName = "Quorvane";
// From the project version in host/CMakeLists.txt.
inline constexpr std::string_view kVersion = QUORVANE_VERSION;
// Names the per-user fallback data directory, and the window's class and icon, which
// the package's menu entry, icons and metadata are named after.
inline constexpr std::string_view kApplicationId = "fr.quorvane.laboratoire";
inline constexpr std::string_view kDataFolderName = "Quorvane-donnees";
inline constexpr std::string_view kWriteProbeName = ".ecriture";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Quorvane - laboratoire de réseau de neurones";
// The window's icon when no installed theme provides one: the page's own, from the
// embedded files.
inline constexpr std::string_view kIconPath = "/icon.svg";
inline constexpr int kInitialWidth = 1440;
inline constexpr int kInitialHeight = 900;
inline constexpr int kMinimumWidth = 1100;
inline constexpr int kMinimumHeight = 700;

// The interface is served from its own origin; the bridge lives under one path of it so
// the page's connect-src can name exactly that endpoint and nothing else.
inline constexpr std::string_view kScheme = "quorvane";
// The injected bridge script (bridge.js) names the same endpoint; a test ties the two.
inline constexpr std::string_view kOrigin = "quorvane://localhost";
inline constexpr std::string_view kBridgePathPrefix = "/ipc/";
inline std::string startPage() { return std::string(kOrigin) + "/index.html"; }
inline std::string bridgeEndpoint() { return std::string(kOrigin) + std::string(kBridgePathPrefix); }

// Asks the host to let a WebDriver client drive the view; never on by default.
inline constexpr std::string_view kAutomationFlag = "--automation";
// With the automation flag only: "--chosen-folder=<path>" answers the folder chooser, which
// a WebDriver client cannot reach, with that folder.
inline constexpr std::string_view kChosenFolderFlag = "--chosen-folder=";
// With the automation flag only: "--chosen-file=<path>" answers the choice of a file to open.
// A save goes to the chosen folder under the name the dialog would offer.
inline constexpr std::string_view kChosenFileFlag = "--chosen-file=";

inline constexpr int kExitSetupFailed = 1;
inline constexpr int kExitContextFailed = 101;
inline constexpr std::string_view kFatalPrefix = "Quorvane n'a pas pu démarrer : ";
// A second start on a data folder that another copy holds.
inline constexpr std::string_view kAlreadyOpenText =
    "Quorvane est déjà ouvert sur ce dossier de données : sa fenêtre passe au premier plan.";
inline constexpr std::string_view kAlreadyOpenSilentText =
    "Quorvane est déjà ouvert sur ce dossier de données et ne répond pas.";

}  // namespace quorvane::app
