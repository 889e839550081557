// Anti-aliasing, column passes: runs of edges right of pixels, along y. The
// lengths back (up) and ahead (down) go to b and a; FINAL is written with
// only b and a enabled into the texture holding the row lengths, so the
// combine pass finds both in one texture. FINAL differs from the plain
// passes only in where its result goes.
#define LINE_EDGE(e) EDGE_RIGHT(e)
#define LINE_LENGTHS(v) (v).ba
#define LINE_OUT(n) float4(0, 0, n)
#include "mlaa_line.sh"
