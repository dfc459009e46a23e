#pragma once

namespace marl::SceneRenderer {

// OpenGL is drawn by the processor (Mesa's llvmpipe) without a render node, or on an X server
// without direct rendering (Xvfb, Xvnc, some remote desktops).
bool openGLDrawnByProcessor(bool hasRenderNode, bool serverRendersDirectly);

// Before the first window, with the application made: where OpenGL would be drawn by the
// processor, Qt Quick draws with its own software renderer, which needs no shader compiler (some
// 90 MB resident and the first frame's shader compiles). Asked of the X server and /dev/dri, not
// of a trial OpenGL context, which would load the driver. A renderer set in the environment stands.
void choose();

} // namespace marl::SceneRenderer
