-- Closures: private and shared upvalues, a fresh loop variable per
-- iteration, recursion, varargs and functions built from functions.
local function counter(start, step)
  local n = start
  return function() n = n + step; return n end
end
local a, b = counter(0, 1), counter(10, 5)
print(a(), a(), b(), a(), b())

local function pair()
  local v = 0
  return function(x) v = x end, function() return v end
end
local set, get = pair()
set(42)
print(get())

local fs = {}
for i = 1, 3 do fs[i] = function() return i * i end end
print(fs[1](), fs[2](), fs[3]())

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
print(fib(20))

local function sum(...)
  local s = 0
  for _, v in ipairs({...}) do s = s + v end
  return s, select("#", ...)
end
print(sum(1, 2, 3, 4.5))

local function compose(f, g) return function(...) return f(g(...)) end end
local inc = function(x) return x + 1 end
local dbl = function(x) return x * 2 end
print(compose(inc, dbl)(5), compose(dbl, inc)(5))

local memo_calls = 0
local function memoize(f)
  local cache = {}
  return function(x)
    local v = cache[x]
    if v == nil then v = f(x); cache[x] = v end
    return v
  end
end
local square = memoize(function(x) memo_calls = memo_calls + 1; return x * x end)
print(square(12), square(12), square(3), memo_calls)
