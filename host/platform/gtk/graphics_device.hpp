#pragma once
// Whether the machine has a graphics device the web engine could render with.

namespace tw {

// True when the kernel offers a GPU render node. Without one, the web engine's GL compositing
// runs on the CPU through a software rasteriser: each frame is painted and then composited there,
// a window's web process holds tens of MiB more, and a first frame reaches the screen far later
// than when the engine paints without compositing.
bool gpu_render_node_present();

}  // namespace tw
