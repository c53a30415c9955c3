// GTK 3 + WebKitGTK glue: the window, the view, the custom scheme serving the embedded
// files, and the command bridge's transport. Everything here runs on the main thread,
// except what the worker pool runs; their results come back through the main loop.
#include "app/window_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "app/app_config.h"
#include "app/security_policy.h"
#include "app/worker_pool.h"
#include "shell/chooser_dialogs.h"
#include "shell/scheme_response.h"
#include "shell/window_icon.h"

namespace quorvane::shell {
namespace {

using app::CommandOutcome;

// The page reads the four MNIST files at once; a fifth thread keeps a download from
// holding them up.
constexpr std::size_t kWorkerThreads = 5;

// Queues `task` on the main loop. Tasks queued from any thread run in the order queued
// (same priority), which keeps progress messages ahead of the answer that follows them.
void postToMainLoop(std::function<void()> task) {
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class GtkMainWindow;

// One bridge call while its body is read and its command runs.
struct PendingCall {
    GtkMainWindow* window;
    WebKitURISchemeRequest* request;  // one reference held
    std::string command;
    bool bodyIsBinary;
};

class GtkMainWindow final : public MainWindow {
  public:
    GtkMainWindow(const app::AppContext& context, std::filesystem::path dataDir, const ShellOptions& options)
        : context_(context),
          dataDir_(std::move(dataDir)),
          chosenFolder_(options.chosenFolder),
          chosenFile_(options.chosenFile),
          pool_(kWorkerThreads) {
        webContext_ = webkit_web_context_new_ephemeral();
        webkit_web_context_register_uri_scheme(webContext_, std::string(app::kScheme).c_str(), onSchemeRequest, this,
                                               nullptr);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string script(context_.bridgeScript);
        WebKitUserScript* bridge =
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, bridge);
        webkit_user_script_unref(bridge);

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        // Page messages on standard output help tests; an ordinary run writes nothing.
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.automation);
        // The page is 2D canvases redrawn up to fifteen times a second. Through the GL compositor
        // on a machine without a graphics card (software GL, a virtual desktop) it showed under
        // one frame a second during a fast run, against ten to eleven painted directly.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

        if (options.automation) {
            webkit_web_context_set_automation_allowed(webContext_, TRUE);
            g_signal_connect(webContext_, "automation-started", G_CALLBACK(onAutomationStarted), this);
        }

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_, "user-content-manager",
                                             content, "settings", settings, "is-controlled-by-automation",
                                             options.automation ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        g_object_unref(settings);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
        g_signal_connect(view_, "close", G_CALLBACK(onViewClose), this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_set_name(window_, std::string(app::kMainWindowLabel).c_str());
        gtk_window_set_title(GTK_WINDOW(window_), std::string(app::kWindowTitle).c_str());
        setWindowIcon(GTK_WINDOW(window_), context_.files);
        gtk_window_set_default_size(GTK_WINDOW(window_), app::kInitialWidth, app::kInitialHeight);
        GdkGeometry minimum{};
        minimum.min_width = app::kMinimumWidth;
        minimum.min_height = app::kMinimumHeight;
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "destroy", G_CALLBACK(onWindowDestroyed), this);

        webkit_web_view_load_uri(view_, app::startPage().c_str());
        gtk_widget_show_all(window_);
    }

    ~GtkMainWindow() override {
        // Disconnect first so no callback reaches a half-destroyed object.
        if (window_) {
            g_signal_handlers_disconnect_by_data(window_, this);
            gtk_widget_destroy(window_);
        }
        g_signal_handlers_disconnect_by_data(webContext_, this);
        g_object_unref(webContext_);
    }

    bool hasRunningCommands() const override { return pool_.busy(); }

    bool present() override {
        if (!window_) return false;
        gtk_window_present(GTK_WINDOW(window_));
        return true;
    }

  private:
    static void onWindowDestroyed(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        self->window_ = nullptr;
        self->view_ = nullptr;
        gtk_main_quit();
    }

    // A WebDriver session asking the view to close (session deleted) ends the application.
    static void onViewClose(WebKitWebView*, gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        if (self->window_) gtk_widget_destroy(self->window_);
    }

    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, std::string(app::kProductName).c_str());
        webkit_application_info_set_version(info, 0, 1, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                             return static_cast<GtkMainWindow*>(self)->view_;
                         }),
                         data);
    }

    // The view only ever shows the application's own origin: links elsewhere and new
    // windows are refused, so no other page can reach the bridge.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!isOwnOrigin(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    static bool isOwnOrigin(const char* uri) {
        const std::string prefix = std::string(app::kOrigin) + "/";
        return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
    }

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        // Requests come only from this window's view and for this origin.
        if (webkit_uri_scheme_request_get_web_view(request) != self->view_ ||
            !isOwnOrigin(webkit_uri_scheme_request_get_uri(request))) {
            finish(request, textResponse(403, "origine refusée"));
            return;
        }
        const std::string path = webkit_uri_scheme_request_get_path(request);
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        const std::string verb = method ? method : "GET";

        if (path.starts_with(app::kBridgePathPrefix)) {
            if (verb != "POST") {
                finish(request, textResponse(405, "le pont de commandes attend une requête POST"));
                return;
            }
            self->startCall(request, path.substr(app::kBridgePathPrefix.size()));
            return;
        }
        if (verb != "GET" && verb != "HEAD") {
            finish(request, textResponse(405, "méthode non permise"));
            return;
        }
        self->serveFile(request, path);
    }

    void serveFile(WebKitURISchemeRequest* request, const std::string& path) {
        const app::EmbeddedFile* file = context_.files.find(path);
        if (!file) {
            finish(request, textResponse(404, "fichier introuvable : " + path));
            return;
        }
        Response response{200, std::string(app::contentTypeFor(path)),
                          g_bytes_new_static(file->bytes.data(), file->bytes.size()), app::policyFor(path), false};
        finish(request, std::move(response));
    }

    static bool isBinaryBody(WebKitURISchemeRequest* request) {
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
        return type && g_ascii_strcasecmp(type, "application/octet-stream") == 0;
    }

    // Reads the whole body without blocking the window, then dispatches.
    void startCall(WebKitURISchemeRequest* request, std::string command) {
        auto* call = new PendingCall{this, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(command),
                                     isBinaryBody(request)};
        GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
        if (!body) {
            dispatch(std::unique_ptr<PendingCall>(call), {});
            return;
        }
        GOutputStream* sink = g_memory_output_stream_new_resizable();
        g_output_stream_splice_async(sink, body,
                                     static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                           G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                     G_PRIORITY_DEFAULT, nullptr, onBodyRead, call);
        g_object_unref(body);
    }

    static void onBodyRead(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
        GOutputStream* sink = G_OUTPUT_STREAM(source);
        GError* error = nullptr;
        g_output_stream_splice_finish(sink, result, &error);
        if (error) {
            const std::string text = std::string("lecture de la requête impossible : ") + error->message;
            g_error_free(error);
            g_object_unref(sink);
            reply(std::move(call), textResponse(400, text));
            return;
        }
        GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
        g_object_unref(sink);
        gsize size = 0;
        const auto* body = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
        GtkMainWindow* self = call->window;
        self->dispatch(std::move(call), std::span<const std::uint8_t>(body, size));
        g_bytes_unref(bytes);
    }

    void dispatch(std::unique_ptr<PendingCall> call, std::span<const std::uint8_t> body) {
        auto prepared = app::prepareCall(context_.commands, {call->command, body, call->bodyIsBinary}, dataDir_,
                                         channelSink(), folderChooser(), fileChooser());
        if (auto* refusal = std::get_if<app::CommandFailure>(&prepared)) {
            // Queued like every answer, behind the end markers of the refused call's channels.
            Response response = textResponse(400, std::move(refusal->text));
            postToMainLoop([call = call.release(), response]() mutable {
                reply(std::unique_ptr<PendingCall>(call), std::move(response));
            });
            return;
        }
        app::PreparedCall ready = std::get<app::PreparedCall>(std::move(prepared));
        auto work = [call = call.release(), run = std::move(ready.run)]() {
            CommandOutcome outcome = run();
            postToMainLoop([call, outcome = std::move(outcome)]() mutable {
                reply(std::unique_ptr<PendingCall>(call), responseFor(std::move(outcome)));
            });
        };
        if (ready.runsOn == app::RunsOn::WorkerPool) {
            pool_.submit(std::move(work));
        } else {
            work();
        }
    }

    static void reply(std::unique_ptr<PendingCall> call, Response response) {
        finish(call->request, std::move(response));
        g_object_unref(call->request);
    }

    // The dialog runs on the main thread; a test run names its folder on the command line instead.
    app::FolderChooser folderChooser() {
        if (chosenFolder_) return [folder = *chosenFolder_](const std::string&) { return std::optional(folder); };
        return [this](const std::string& title) {
            return chooseFolderFromWorker(
                title, [this] { return window_ ? GTK_WINDOW(window_) : nullptr; }, postToMainLoop);
        };
    }

    // A test run answers a save with its chosen folder and the name offered (what accepting the
    // dialog's suggestion there gives), and an open with its chosen file.
    app::FileChooser fileChooser() {
        return [this](const app::FileChoice& choice) -> std::optional<std::filesystem::path> {
            const bool saving = choice.kind == app::FileChoice::Kind::Save;
            if (saving && chosenFolder_) return *chosenFolder_ / choice.suggestedName;
            if (!saving && chosenFile_) return chosenFile_;
            return chooseFileFromWorker(
                choice, [this] { return window_ ? GTK_WINDOW(window_) : nullptr; }, postToMainLoop);
        };
    }

    // Channel messages are queued on the main loop like the answers, and handed to the
    // page's bridge by evaluating a call in the page.
    app::ChannelSink channelSink() {
        return [this](std::uint32_t channel, std::uint64_t index, const nlohmann::json* message) {
            std::string script = "window.__QUORVANE_BRIDGE__&&window.__QUORVANE_BRIDGE__.deliver(" +
                                 std::to_string(channel) + "," + std::to_string(index) + ",";
            script += message ? message->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ",false)"
                              : std::string("null,true)");
            postToMainLoop([this, script = std::move(script)]() {
                if (!view_) return;  // window gone: the message is dropped
                webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
            });
        };
    }

    const app::AppContext& context_;
    std::filesystem::path dataDir_;
    std::optional<std::filesystem::path> chosenFolder_;
    std::optional<std::filesystem::path> chosenFile_;
    app::WorkerPool pool_;
    WebKitWebContext* webContext_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
};

}  // namespace

void initialiseToolkit(int& argc, char**& argv) {
    // The window's class (and its Wayland application id) is the application identifier,
    // the name of its menu entry, so the desktop shows the entry's icon for the window.
    // GTK takes the program name from the executable's file unless it is set first.
    const std::string id(app::kApplicationId);
    g_set_prgname(id.c_str());
    if (!gtk_init_check(&argc, &argv)) {
        throw ShellError("affichage graphique indisponible");
    }
    // Left alone, GDK capitalises the class's first letter.
    gdk_set_program_class(id.c_str());
}

std::unique_ptr<MainWindow> openMainWindow(const app::AppContext& context, const std::filesystem::path& dataDir,
                                           const ShellOptions& options) {
    return std::make_unique<GtkMainWindow>(context, dataDir, options);
}

void runEventLoop() { gtk_main(); }

}  // namespace quorvane::shell
