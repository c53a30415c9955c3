// The window's icon, which the desktop shows beside its title and in the dock.
#pragma once

#include <gtk/gtk.h>

#include "app/embedded_files.h"

namespace quorvane::shell {

// The installed theme icon when there is one; otherwise, for a copy that was never
// installed, the page's own icon from the embedded files.
void setWindowIcon(GtkWindow* window, const app::EmbeddedFiles& files);

}  // namespace quorvane::shell
