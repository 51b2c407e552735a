#pragma once
// Whether the machine has a graphics device the web engine could render with.

namespace tw {

// True when the kernel offers a GPU render node. Without one, the web engine's GL compositing
// runs on the CPU through a software rasteriser: every frame is drawn twice over, a window costs
// about a hundred MiB more and its first frame reaches the screen far later than when the engine
// paints without compositing.
bool gpu_render_node_present();

}  // namespace tw
