#!/usr/bin/env sq
// line comment
/* block comment */
# hash comment
local a = [1, [2, [3, [4]]]], t = { x = { y = { z = 1 } } };
local q = a[1][1][1][0] + t.x.y.z + t["x"]["y"].z;
local s = "esc \t \\ \" \x41 \x42";
local c = '\n';
local lambdas = [@() 1, @(x) x, @(x, y) x + y];
local tbl = { "string-key": 1, function method() { return this; } };
local rawlit = @"multi
line";
local v = base;
local fn = function(a, b = 2, ...) { return a + b + vargv.len() + q; };
