"".slice.call(1, 0);
