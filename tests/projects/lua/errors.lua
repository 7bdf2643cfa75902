-- error, pcall and xpcall: string and table error values, levels, the
-- messages of runtime errors with their source positions, nesting, assert.
print(pcall(error, "plain"))
local ok, e = pcall(error, {code = 42})
print(ok, type(e), e.code)
print(pcall(error))

local function thrower(x)
  if x > 2 then error("too big: " .. x, 2) end
  return x
end
local function caller() local v = thrower(5); return v end
print(pcall(thrower, 1))
print(pcall(caller))

print(pcall(function() local t = nil; return t.x end))
print(pcall(function() return 1 + {} end))
print(pcall(function() return 1 // 0 end))
print(pcall(function() return #5 end))
print(pcall(function() local s = "x"; return s < 1 end))
print(pcall(function() return 1 % 0 end))

print(xpcall(function() error("deep", 0) end, function(m) return "handled: " .. m end))
print(xpcall(function(a, b) return a + b end, print, 2, 3))

local ok2, msg2 = pcall(function()
  local _, inner = pcall(error, "inner", 0)
  error("outer after " .. inner, 0)
end)
print(ok2, msg2)

print(pcall(assert, false, "assertion msg"))
print(pcall(assert, nil))
print(pcall(assert, 1, 2))

local mt = {__tostring = function(self) return "E<" .. self.what .. ">" end}
local _, obj = pcall(error, setmetatable({what = "custom"}, mt))
print(tostring(obj))

-- Stack overflow is caught like any other error.
local function recurse(n) return 1 + recurse(n + 1) end
local okr, msgr = pcall(recurse, 1)
print(okr, (string.find(msgr, "stack overflow", 1, true)) ~= nil)
