// GTK's native folder chooser: a desktop portal where the desktop offers one, GTK's own
// dialog otherwise.
#include "shell/folder_dialog.h"

#include <future>
#include <memory>

namespace quorvane::shell {
namespace {

std::optional<std::filesystem::path> runDialog(GtkWindow* parent, const std::string& title) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Importer", "_Annuler");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    std::optional<std::filesystem::path> chosen;
    // Runs a loop of its own until the learner answers; the window keeps drawing meanwhile.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    return chosen;
}

}  // namespace

std::optional<std::filesystem::path> chooseFolderFromWorker(
    const std::string& title, const std::function<GtkWindow*()>& parent,
    const std::function<void(std::function<void()>)>& postToMainLoop) {
    auto answer = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
    std::future<std::optional<std::filesystem::path>> chosen = answer->get_future();
    postToMainLoop([title, parent, answer]() {
        GtkWindow* window = parent();
        answer->set_value(window ? runDialog(window, title) : std::nullopt);
    });
    return chosen.get();
}

}  // namespace quorvane::shell
