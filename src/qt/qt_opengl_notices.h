#pragma once

// Qt's notices of a start without OpenGL.

namespace quillora::qt {

// Keeps two notices off the terminal that every start without OpenGL brings: the X
// platform's that it cannot make an OpenGL context, and the web engine's that it found
// no graphics backend (it then composes its pages in software). Both only restate the
// program's own choice to start no OpenGL where there is no GPU, so call this before
// the application object exists, and only when the program made that choice itself.
// Every other message goes on to the handler that was in place before.
void dropNoOpenGlNotices();

}  // namespace quillora::qt
