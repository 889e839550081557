class Attr </ doc = "a class", version = 2 /> {
  </ kind = "field" /> value = 1;
  </ kind = "method" /> function get() { return value; }
  static function make() { return Attr(); }
}
local a = Attr.getattributes(null);
local b = Attr.getattributes("value");
local lines = __LINE__ + __FILE__.len();
local obj = Attr.make();
local rc = obj.get.call(obj);
local nested = function() { return function() { return function() { return ::Attr; }; }; };
