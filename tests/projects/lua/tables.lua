-- Tables: the array part and the hash part, the table library (insert,
-- remove, sort with and without a comparison, unpack, pack, move) and
-- metatables (arithmetic, equality, __index, __newindex, __len, methods).
local t = {10, 20, 30, x = 1, ["y z"] = 2}
print(#t, t[2], t.x, t["y z"])
table.insert(t, 40)
table.insert(t, 1, 5)
print(#t, table.concat(t, " "))
print(table.remove(t), table.remove(t, 1), table.concat(t, " "))

local names = {"pear", "apple", "fig", "banana"}
table.sort(names)
print(table.concat(names, ","))
table.sort(names, function(a, b) return #a < #b or (#a == #b and a < b) end)
print(table.concat(names, ","))

local keys = {}
for k in pairs({a = 1, b = 2, c = 3}) do keys[#keys + 1] = k end
table.sort(keys)
print(table.concat(keys))
print(table.unpack({1, 2, 3}, 2))
print(select("#", table.unpack({1, nil, 3}, 1, 3)))
local packed = table.pack("a", nil, "c")
print(packed.n, packed[1], packed[2], packed[3])
print(table.concat(table.move({1, 2, 3}, 1, 3, 2, {9}), ","))

-- A large table grown key by key, then emptied again.
local big = {}
for i = 1, 10000 do big[i] = i * 2 end
local total = 0
for _, v in ipairs(big) do total = total + v end
for i = 10000, 5001, -1 do big[i] = nil end
print(#big, total)
local hash = {}
for i = 1, 1000 do hash["k" .. i] = i end
local n = 0
for _ in pairs(hash) do n = n + 1 end
print(n, hash.k500)

local Vec = {}
Vec.__index = Vec
function Vec.new(x, y) return setmetatable({x = x, y = y}, Vec) end
function Vec.__add(a, b) return Vec.new(a.x + b.x, a.y + b.y) end
function Vec.__eq(a, b) return a.x == b.x and a.y == b.y end
function Vec.__tostring(v) return "(" .. v.x .. ", " .. v.y .. ")" end
function Vec.__len() return 2 end
function Vec:dot(o) return self.x * o.x + self.y * o.y end
local p = Vec.new(1, 2) + Vec.new(3, 4)
print(tostring(p), p == Vec.new(4, 6), #p, p:dot(Vec.new(1, 1)))

local defaults = setmetatable({}, {__index = function(_, k) return k .. "?" end})
print(defaults.color, rawget(defaults, "color"))
local log = {}
local proxy = setmetatable({}, {__newindex = function(tbl, k, v)
  log[#log + 1] = k
  rawset(tbl, k, v)
end})
proxy.a = 1
proxy.b = 2
proxy.a = 3
print(table.concat(log, ","), proxy.a)
