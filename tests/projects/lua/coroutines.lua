-- Coroutines: generators, values passed both ways through resume and
-- yield, status, a pipeline of wrapped coroutines and errors inside one.
local gen = coroutine.wrap(function(n)
  for i = 1, n do coroutine.yield(i * 10) end
  return "done"
end)
print(gen(3), gen(), gen(), gen())

local co = coroutine.create(function(a, b)
  print("start", a, b)
  local c = coroutine.yield(a + b)
  print("got", c)
  local d, e = coroutine.yield(c * 2)
  print("got", d, e)
  return "end", d + e
end)
print(coroutine.resume(co, 1, 2))
print(coroutine.status(co))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, 3, 4))
print(coroutine.status(co))
print(coroutine.resume(co))

local function producer(items)
  return coroutine.wrap(function()
    for _, v in ipairs(items) do coroutine.yield(v) end
  end)
end
local function filter(pred, src)
  return coroutine.wrap(function()
    for v in src do
      if pred(v) then coroutine.yield(v) end
    end
  end)
end
local out = {}
for v in filter(function(x) return x % 2 == 1 end, producer({1, 2, 3, 4, 5, 6, 7})) do
  out[#out + 1] = v
end
print(table.concat(out, ","))

local bad = coroutine.create(function() error("boom", 0) end)
print(coroutine.resume(bad))
print(coroutine.status(bad))

print(coroutine.isyieldable())
print(coroutine.wrap(function() return coroutine.isyieldable() end)())

-- A deep chain of nested coroutines, each resuming the next.
local function nest(depth)
  if depth == 0 then return 0 end
  local inner = coroutine.wrap(function() coroutine.yield(nest(depth - 1) + 1) end)
  return inner()
end
print(nest(50))
