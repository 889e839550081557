// The balls of one shadow instance, as BALL(k) for k = 0 .. NUMVEC - 1:
// define BALL, include this, undefine it.
BALL(0)
#if NUMVEC > 1
BALL(1)
#endif
#if NUMVEC > 2
BALL(2)
BALL(3)
#endif
#if NUMVEC > 4
BALL(4)
BALL(5)
BALL(6)
BALL(7)
#endif
