-- Files through the io library: writing, reading lines and numbers,
-- seeking, a missing file's error and the os functions a script uses.
local f = assert(io.open("io-test.txt", "w"))
f:write("line one\n", 2, "\n", 3.5, "\n")
f:close()
for l in io.lines("io-test.txt") do io.write("[", l, "]") end
io.write("\n")
local r = assert(io.open("io-test.txt"))
print(r:read("l"), r:read("n"), r:read("n"))
print(r:seek("set", 5), r:read(3), r:seek("end"))
r:close()
print(io.type(r), io.type(io.stdout), io.type(42))
print(os.remove("io-test.txt"))
print(io.open("io-test.txt"))
print(os.getenv("LUA_TEST_VALUE"), os.getenv("NO_SUCH_VARIABLE_HERE"))
print(type(os.time()), os.time({year = 2000, month = 1, day = 1, hour = 12}) > 0)
print(os.date("!%Y-%m-%d %H:%M:%S", 86400 * 365))
