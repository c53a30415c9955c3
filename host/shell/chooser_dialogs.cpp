// GTK's native choosers: a desktop portal where the desktop offers one, GTK's own dialog
// otherwise.
#include "shell/chooser_dialogs.h"

#include <future>
#include <memory>

namespace quorvane::shell {
namespace {

using Chosen = std::optional<std::filesystem::path>;

// Runs a loop of its own until the learner answers; the window keeps drawing meanwhile.
Chosen runDialog(GtkFileChooserNative* dialog) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    Chosen chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // GTK gives null when the choice has no local path, so even an accepted dialog can end in
        // nullopt. Otherwise the string belongs to the caller and is freed once the path has
        // copied it.
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    // The constructor of a native dialog hands its reference to the caller, unlike a GTK window,
    // which the toolkit owns. Releasing it here covers both functions below, which create the
    // dialog and leave it to this one.
    g_object_unref(dialog);
    return chosen;
}

Chosen runFolderDialog(GtkWindow* parent, const std::string& title) {
    // In the button labels, the underscore makes the letter after it the keyboard mnemonic.
    return runDialog(gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                 "_Importer", "_Annuler"));
}

Chosen runFileDialog(GtkWindow* parent, const app::FileChoice& choice) {
    const bool saving = choice.kind == app::FileChoice::Kind::Save;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        choice.title.c_str(), parent, saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        saving ? "_Exporter" : "_Importer", "_Annuler");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* filter = gtk_file_filter_new();  // owned by the chooser once added
    // The pattern is shown to the learner as well as applied: a filter named "Images" with the
    // pattern "*.png" reads "Images (*.png)".
    gtk_file_filter_set_name(filter, (choice.filterName + " (" + choice.pattern + ")").c_str());
    gtk_file_filter_add_pattern(filter, choice.pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    if (saving) {
        // GTK 3 replaces an existing file without asking unless this is turned on.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, choice.suggestedName.c_str());
    }
    return runDialog(dialog);
}

// Runs `dialog` on the main thread with the window as parent, and waits for its answer.
Chosen answerFromMainLoop(const std::function<Chosen(GtkWindow*)>& dialog, const ParentWindow& parent,
                          const MainLoopPoster& postToMainLoop) {
    // A std::function must be copyable and a promise is not, so the task holds it through a shared
    // pointer.
    auto answer = std::make_shared<std::promise<Chosen>>();
    std::future<Chosen> chosen = answer->get_future();
    postToMainLoop([dialog, parent, answer]() {
        GtkWindow* window = parent();
        // A window that is already gone still gets an answer, nullopt, as if the learner had
        // cancelled; without a value set here, the worker would wait in get() for good.
        answer->set_value(window ? dialog(window) : std::nullopt);
    });
    return chosen.get();
}

}  // namespace

Chosen chooseFolderFromWorker(const std::string& title, const ParentWindow& parent,
                              const MainLoopPoster& postToMainLoop) {
    return answerFromMainLoop([title](GtkWindow* window) { return runFolderDialog(window, title); }, parent,
                              postToMainLoop);
}

Chosen chooseFileFromWorker(const app::FileChoice& choice, const ParentWindow& parent,
                            const MainLoopPoster& postToMainLoop) {
    return answerFromMainLoop([choice](GtkWindow* window) { return runFileDialog(window, choice); }, parent,
                              postToMainLoop);
}

}  // namespace quorvane::shell
