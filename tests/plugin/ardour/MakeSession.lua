-- Makes an Ardour 7 session as a user would, headless on the Dummy backend: one stereo track
-- whose region is a real WAV file, the plug-in first on it, saved. Run by ardour7-lua.
--
--   SESSION_DIR   the session's folder, not there yet (its name is the session's)
--   INPUT_LEFT, INPUT_RIGHT, INPUT_FRAMES
--                 the region's two channels, mono WAV files at 48 kHz, and their length
--   PLUGIN_KIND, PLUGIN_ID
--                 VST3 and the plug-in's name, or LV2 and its URI; "none" makes the session
--                 without a plug-in (a control: what Ardour does on its own)
--
-- Ardour's Lua has no import without its editor: the region goes into the saved session's file as
-- Ardour writes a recorded take (one mono source a channel in the session's audio folder), and the
-- session is opened again to insert the plug-in and save.

local dir = assert(os.getenv("SESSION_DIR"), "SESSION_DIR is not set")
local name = dir:match("([^/]+)/*$")
local frames = assert(tonumber(os.getenv("INPUT_FRAMES")), "INPUT_FRAMES is not set")
local kind = os.getenv("PLUGIN_KIND")
local id = os.getenv("PLUGIN_ID")
local rate = 48000
-- Ardour 7 counts time in superclock ticks: 282240000 a second.
local ticksPerFrame = 282240000 // rate

dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "ArdourSupport.lua")

AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, rate), "cannot create the session in " .. dir)
Session:new_audio_track(2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)

-- Without its editor Ardour connects no new track to the master bus.
do
  local output = Session:route_by_name("Audio 1"):output()
  for c = 0, 1 do
    assert(output:connect(output:audio(c), "Master/audio_in " .. tostring(c + 1), nil) == 0, "cannot connect the track to the master bus")
  end
end
Session:save_state("", false, false, false, false, false)
-- Nothing of the session may outlive it in Lua: ardour7-lua crashes freeing it after the engine.
collectgarbage()
close_session()

local function copy(from, to)
  local source = assert(io.open(from, "rb"))
  local target = assert(io.open(to, "wb"))
  target:write(source:read("a"))
  source:close()
  target:close()
end

local audio = dir .. "/interchange/" .. name .. "/audiofiles/"
copy(assert(os.getenv("INPUT_LEFT")), audio .. "input%L.wav")
copy(assert(os.getenv("INPUT_RIGHT")), audio .. "input%R.wav")

local path = dir .. "/" .. name .. ".ardour"
local file = assert(io.open(path, "r"))
local text = file:read("a")
file:close()

local counter = assert(tonumber(text:match('id%-counter="(%d+)"')), "the session has no id counter")
local function newId()
  counter = counter + 1
  return tostring(counter)
end
local left, right, whole, played, range = newId(), newId(), newId(), newId(), newId()
local length = "a" .. tostring(frames * ticksPerFrame)

local function source(sourceId, fileName)
  return '<Source name="' .. fileName .. '" type="audio" flags="" id="' .. sourceId
    .. '" natural-position="a0" captured-for="Audio 1" channel="0" origin="" gain="1"/>'
end

local function region(regionId, wholeFile)
  return '<Region name="input" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="' .. wholeFile
    .. '" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0"'
    .. ' valid-transients="0" start="a0" length="' .. length .. '@a0" sync-position="a0" ancestral-start="a0"'
    .. ' ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" envelope-active="0"'
    .. ' default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" scale-amplitude="1" id="' .. regionId
    .. '" type="audio" first-edit="nothing" source-0="' .. left .. '" source-1="' .. right .. '" master-source-0="' .. left
    .. '" master-source-1="' .. right .. '" channels="2"/>'
end

local function replaceOnce(pattern, replacement)
  local count
  text, count = text:gsub(pattern, function(found) return replacement(found) end, 1)
  assert(count == 1, "the saved session has no " .. pattern)
end

replaceOnce("<Sources/>", function() return "<Sources>" .. source(left, "input%L.wav") .. source(right, "input%R.wav") .. "</Sources>" end)
replaceOnce("<Regions/>", function() return "<Regions>" .. region(whole, "1") .. "</Regions>" end)
replaceOnce("<Locations/>", function()
  return '<Locations><Location id="' .. range .. '" name="session" start="a0" end="' .. length
    .. '" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>'
end)
replaceOnce('<Playlist [^>]*name="Audio 1"[^>]*/>', function(empty) return empty:sub(1, -3) .. ">" .. region(played, "0") .. "</Playlist>" end)
replaceOnce('id%-counter="%d+"', function() return 'id-counter="' .. newId() .. '"' end)

file = assert(io.open(path, "w"))
file:write(text)
file:close()

assert(load_session(dir, name), "cannot open the session again")
if kind ~= "none" then
  local types = { VST3 = ARDOUR.PluginType.VST3, LV2 = ARDOUR.PluginType.LV2 }
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, id, assert(types[kind], "PLUGIN_KIND is neither VST3 nor LV2"), "")
  assert(not plugin:isnil(), "Ardour does not know the " .. kind .. " plug-in " .. tostring(id))
  assert(Session:route_by_name("Audio 1"):add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in was not inserted")
end
Session:save_state("", false, false, false, false, false)
collectgarbage()
close_session()
waitForArdoursStartUpReads()
print("session saved: " .. path)
