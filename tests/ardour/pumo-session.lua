-- The test's session, by ardour7-lua:
--   pumo-session.lua make DIR NAME FORMAT CLIPS KICK_VALUES BASS_VALUES [ORDER [beat]]
--     makes it: two stereo tracks, Kick and Bass (Bass first for ORDER bass-first), each the
--     test clip player and then Pumo (FORMAT vst3 or lv2) with the given values
--     (comma-separated, in parameter order); CLIPS holds kick.wav and bass.wav. With beat, a
--     third track, Beat, plays the kick's clip with no plug-in.
--   pumo-session.lua reopen DIR NAME
--     opens it again, prints every parameter of each track's Pumo as Ardour has it ("value TRACK
--     INDEX VALUE") and saves it, so that the plug-in writes its state anew.

-- Pumo's parameters in their order. Ardour numbers all control ports of a plug-in, outputs too
-- (LV2's latency port comes first): each is found by its name.
local parameter_names =
	{ "Mode", "Depth", "Sensitivity", "Release", "Listen To", "Send To", "Mute", "Mix", "Delta", "Lookahead" }
local track_names = { "Kick", "Bass" }
-- Not "Click": Ardour names its metronome so.
local beat_track_name = "Beat"

local function control_ports(processor)
	local plugin = processor:to_insert():plugin(0)
	local inputs, n = {}, 0
	for j = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_control(j) then
			if plugin:parameter_is_input(j) then
				inputs[plugin:parameter_label(j)] = n
			end
			n = n + 1
		end
	end
	local ports = {}
	for i, name in ipairs(parameter_names) do
		ports[i] = assert(inputs[name], "Pumo has no parameter " .. name)
	end
	return ports
end

-- The samples of a 32-bit float WAV file.
local function samples_of(path)
	local file = assert(io.open(path, "rb"))
	local data = file:read("a")
	file:close()
	local at = 13
	while at + 8 <= #data do
		local id, size = string.unpack("<c4I4", data, at)
		if id == "data" then
			return data, at + 8, size // 4
		end
		at = at + 8 + size + (size % 2)
	end
	error("no samples in " .. path)
end

-- The clips as the player reads them: 16-bit stereo frames without a header, small enough for a
-- DSP script's memory (a 32-bit copy is not).
local function write_clips(clips)
	local folder = ARDOUR.LuaAPI.build_filename(Session:path(), "clips")
	assert(os.execute("mkdir -p '" .. folder .. "'"))
	for _, clip in ipairs({ "kick", "bass" }) do
		local data, first, count = samples_of(clips .. "/" .. clip .. ".wav")
		local frames = {}
		for i = 0, count - 1 do
			local v = math.max(-1, math.min(1, string.unpack("<f", data, first + 4 * i)))
			frames[#frames + 1] = string.pack("<i2", math.floor(v * 32767 + 0.5))
		end
		local file = assert(io.open(folder .. "/" .. clip .. ".raw", "wb"))
		file:write(table.concat(frames))
		file:close()
	end
end

local function new_pumo(format)
	if format == "vst3" then
		return ARDOUR.LuaAPI.new_plugin(Session, "Pumo", ARDOUR.PluginType.VST3, "")
	end
	return ARDOUR.LuaAPI.new_plugin(Session, "urn:io.qe4:pumo", ARDOUR.PluginType.LV2, "")
end

-- A track with the test clip player on it.
local function add_clip_track(track_name, clip)
	local tracks = Session:new_audio_track(2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local track = tracks:front()
	local player = ARDOUR.LuaAPI.new_luaproc(Session, "Pumo Test Clip")
	assert(not player:isnil(), "no clip player")
	ARDOUR.LuaAPI.set_processor_param(player, 0, clip)
	assert(track:add_processor_by_index(player, 0, nil, true) == 0, "cannot add the clip player")
	return track
end

local function add_track(track_name, clip, format, values)
	local track = add_clip_track(track_name, clip)
	local pumo = new_pumo(format)
	assert(not pumo:isnil(), "Ardour has no Pumo as " .. format)
	assert(track:add_processor_by_index(pumo, 1, nil, true) == 0, "cannot add Pumo")
	local ports = control_ports(pumo)
	local i = 1
	for value in string.gmatch(values, "[^,]+") do
		assert(ARDOUR.LuaAPI.set_processor_param(pumo, ports[i], tonumber(value)), "cannot set " .. parameter_names[i])
		i = i + 1
	end
end

local function make(dir, name, format, clips, kick_values, bass_values, order, beat)
	assert(create_session(dir, name, 48000), "cannot create the session")
	write_clips(clips)
	if order == "bass-first" then
		add_track(track_names[2], 1, format, bass_values)
		add_track(track_names[1], 0, format, kick_values)
	else
		add_track(track_names[1], 0, format, kick_values)
		add_track(track_names[2], 1, format, bass_values)
	end
	if beat == "beat" then
		add_clip_track(beat_track_name, 2)
	end
	Session:save_state("", false, false, false, false, false)
	print("session made")
end

local function reopen(dir, name)
	assert(load_session(dir, name), "cannot open the session")
	for _, track_name in ipairs(track_names) do
		local track = Session:route_by_name(track_name)
		assert(not track:isnil(), "no track " .. track_name)
		local pumo = track:nth_plugin(1)
		assert(not pumo:isnil() and pumo:display_name() == "Pumo", "no Pumo on " .. track_name)
		for i, port in ipairs(control_ports(pumo)) do
			local value = ARDOUR.LuaAPI.get_processor_param(pumo, port, true)
			print(string.format("value %s %d %.17g", track_name, i - 1, value))
		end
	end
	Session:save_state("", false, false, false, false, false)
	print("session reopened")
end

if arg[1] == "make" then
	make(arg[2], arg[3], arg[4], arg[5], arg[6], arg[7], arg[8], arg[9])
elseif arg[1] == "reopen" then
	reopen(arg[2], arg[3])
else
	error("no such mode: " .. tostring(arg[1]))
end
