/*
 * Holds every fixed text, character, port and number the library shares, as inline constexpr
 * values, so each has a single definition across all the files that include it.
 */
#pragma once

#include <string_view>

// Every text the library shows, raises, logs or puts on the wire. Patterns are
// filled by tether::Format: each %s (or %d) takes the next argument.
//
// Naming: S… messages of exceptions and of the user interface; Log… log-line
// patterns; Cmd… manager commands; ProfCmd… profile command and notification
// words (each "_"-separated part of the word capitalised); the rest name the
// protocol word they hold.

namespace tether {

// --- Registries -------------------------------------------------------------

inline constexpr std::string_view SProfileAlreadyRegistered = "Profile \"%s\" is already registered";
// Takes the profile name, like SProfileAlreadyRegistered above.
inline constexpr std::string_view SProfileNotRegistered = "Profile \"%s\" is not registered";
// Takes the profile name; the pattern is split over two source lines but is one string.
inline constexpr std::string_view SProfileWithoutProtocolAdapters =
    "Profile \"%s\" without registered protocol-adapters";
// Takes the protocol name that is already in use.
inline constexpr std::string_view SProtocolAlreadyRegistered = "Protocol \"%s\" is already registered";

// --- Manager ----------------------------------------------------------------

inline constexpr std::string_view SCannotChangeAllowedAdapters =
    "Cannot change AllowedAdapters, Manager already started.";
// Takes one argument, placed between "Manager" and "is disabled".
inline constexpr std::string_view SManagerDisabled = "Manager %s is disabled";

// --- Profile base -----------------------------------------------------------

inline constexpr std::string_view SManagerNotAssigned = "Manager property not assigned";
// Takes the target for which a connection was sought.
inline constexpr std::string_view SNoAvailableConnections = "No available connections to %s";
// Takes the same kind of target as SNoAvailableConnections and tells what has to be added.
inline constexpr std::string_view SNeedProtocolAndAdapter =
    "You need to add a protocol and an adapter connecting to %s";
// Takes the profile's text.
inline constexpr std::string_view SCantGetConnection = "Can't get a connection to profile %s";

// --- Channels and servers ---------------------------------------------------

inline constexpr std::string_view SInvalidNetworkTarget =
    "Invalid Network Target format \"%s\", expected IP$Port";
// Takes the rejected target; a valid one has a device part and a GUID part joined by
// ConnectionStringSeparator.
inline constexpr std::string_view SInvalidBluetoothTarget =
    "Invalid Bluetooth Target format \"%s\", expected Device$GUID";
// Fixed text without an argument, unlike SErrorOpeningServer, which takes a transport name.
inline constexpr std::string_view SErrorOpeningNetworkServer = "Error Opening Network Server";
inline constexpr std::string_view SErrorOpeningServer = "Error Opening %s Server";
inline constexpr std::string_view SErrorOpeningBluetoothServer = "Error Opening Bluetooth Server";
// Takes no argument, so the rejected address does not appear in the message.
inline constexpr std::string_view SInvalidMulticastAddress =
    "The supplied IP address is not a valid multicast address.";

// --- Application profile ----------------------------------------------------

inline constexpr std::string_view SNoResourceValue = "No resource value";
// This and the patterns below each take one name, of a profile, resource or action.
inline constexpr std::string_view SProfileNotConnected = "Profile %s is not connected";
inline constexpr std::string_view SCantFindProfile = "Can't find profile %s";
inline constexpr std::string_view SCantFindResourceList = "Can't find resource list for profile %s";
inline constexpr std::string_view SRemoteResourceNotFound = "Remote resource not found";
inline constexpr std::string_view SCantFindProfileForResource = "Can't find profile for resource %s";
inline constexpr std::string_view SCantSendResource = "Can't send resource %s";
inline constexpr std::string_view SCantFindProfileForAction = "Can't find profile for action %s";

// Display names of local items; the number is the item's index in its collection.
inline constexpr std::string_view SResourceDisplayName = "Resource %d";
// As SResourceDisplayName, with %d the index of the action.
inline constexpr std::string_view SActionDisplayName = "Action %d";
// As the two above, for custom local items.
inline constexpr std::string_view SCustomLocalItemDisplayName = "Custom Local Item %d";

// --- Test application -------------------------------------------------------

inline constexpr std::string_view SConnectedTo = "Připojeno k: ";
// These texts are shown as they are, with no format argument; SConnectedTo and SMissingFileToSend
// end in ": " so that the name that follows can be appended directly.
inline constexpr std::string_view SNotConnected = "Nepřipojeno.";
inline constexpr std::string_view SMissingFileToSend = "Chybí soubor k poslání: ";
// Both sides recognise each other by this manager text.
inline constexpr std::string_view PeerManagerText = "KvelTetheringManager";
// Profile text and caption of the receiving side of the test application, used as plain text
// rather than as patterns.
inline constexpr std::string_view ReceiverProfileText = "PC";
inline constexpr std::string_view ReceiverCaption = "Zephlin";
// Between a received text's description and the text in the receiver's list.
inline constexpr std::string_view ReceivedTextSeparator = " ; ";

// --- Type names of the registries -------------------------------------------

inline constexpr std::string_view AdapterNetwork = "Network";
// Adapter type names serve as keys of the adapter registry; the V4 and V6 names tell the two
// network adapters apart by IP version.
inline constexpr std::string_view AdapterNetworkV4 = "Network_V4";
inline constexpr std::string_view AdapterNetworkV6 = "Network_V6";
inline constexpr std::string_view AdapterBluetooth = "Bluetooth";
// Protocol type name, a key of the protocol registry.
inline constexpr std::string_view ProtocolTCP = "TCP";
// Profile type name, written in capitals.
inline constexpr std::string_view ProfileTypeApplication = "APPLICATION";

// --- Placeholders, separators, markers --------------------------------------

// The system-wide stand-in for a missing value.
inline constexpr std::string_view EmptyToken = "EMPTYTOKEN";
// Host part of an adapter's connection string before it has learned its address.
inline constexpr std::string_view EmptyTokenHost = "EMPTYTOKEN$";
// Ends the parameter of CmdBeginProfiles; no command of its own.
inline constexpr std::string_view EndProfilesMarker = "TetheringEndProfiles";

// Joins the fields of a manager command and the types in a manager's adapter list;
// RecordServerDiscovered appends with it, so "Network_V4" plus "Network_V6" becomes
// "Network_V4|Network_V6".
inline constexpr char ManagerCommandSeparator = '|';
// Closes a manager command text.
inline constexpr char ManagerCommandTerminator = '~';
inline constexpr char ConnectionStringSeparator = '$';  // "IP$Port", "Device$GUID"
// The same '$' as ConnectionStringSeparator, used here between the parts of a profile command.
inline constexpr char ProfileCommandSeparator = '$';
// Separates the parameters of a profile command.
inline constexpr char ProfileParamSeparator = '#';
inline constexpr char ListSeparator = ';';  // targets, filters, allowed connections
// Separates the fields of one allowed connection; ListSeparator then separates whole connections.
inline constexpr char AllowedConnectionFieldSeparator = ',';
inline constexpr char ActionFieldSeparator = '*';
// Ends each line of a profile list; AddProfiles splits on it, and ReceiveProfileList drops the one
// before EndProfilesMarker.
inline constexpr char ProfileListLineEnd = '\n';
inline constexpr char KnownManagerSeparator = '=';  // identifier=token lines

// --- Manager commands -------------------------------------------------------

inline constexpr std::string_view CmdDiscoverManagers = "TetheringDiscoverManagers";
// Answer to CmdDiscoverManagers: the sender's identity, plus its allowed adapters as a fourth
// parameter when the answer carries a version other than 0.
inline constexpr std::string_view CmdServerDiscovered = "TetheringServerDiscovered";
// Asks for pairing with four parameters, or five when the initiator adds its adapter list.
inline constexpr std::string_view CmdRequestPair = "TetheringRequestPair";
// Sent with the answering manager's identifier and a fresh challenge when the initiator is not a
// known manager; known managers get CmdPairingToken instead.
inline constexpr std::string_view CmdRequestPassword = "TetheringRequestPassword";
inline constexpr std::string_view CmdPairingToken = "TetheringPairingToken";
// Carries the hash of the password followed by the challenge, and then the initiator's identity.
inline constexpr std::string_view CmdPassword = "TetheringPassword";
// Answer to CmdPairingToken when the initiator can produce a token for that manager.
inline constexpr std::string_view CmdGeneratedToken = "TetheringGeneratedToken";
// Carries the identity and a token seed, which is EmptyToken when no password is set.
inline constexpr std::string_view CmdPairAccepted = "TetheringPairAccepted";
// Carries only the denying manager's identifier.
inline constexpr std::string_view CmdPairDenied = "TetheringPairDenied";
inline constexpr std::string_view CmdDiscoverProfiles = "TetheringDiscoverProfiles";
// Carries the profile list, closed by EndProfilesMarker, as its single parameter.
inline constexpr std::string_view CmdBeginProfiles = "TetheringBeginProfiles";
// Has three parameters, which are passed on to the adapter's notification report.
inline constexpr std::string_view CmdNotification = "TetheringNotification";
// Has three parameters: the identity of the manager that leaves the pairing.
inline constexpr std::string_view CmdRequestUnPair = "TetheringRequestUnPair";
inline constexpr std::string_view CmdNewManager = "TetheringNewManager";
inline constexpr std::string_view CmdShutdown = "TetheringShutdown";

// Protocol version a manager offers; the answer to a version-0 peer uses 0.
inline constexpr int ManagerVersion = 1;

// Pairing states of a connection, as log lines show them.
inline constexpr std::string_view PairingStateWaiting = "Waiting";
// Set after a pair request has been sent and before its answer arrives.
inline constexpr std::string_view PairingStateWaitingPairResponse = "WaitingPairResponse";
inline constexpr std::string_view PairingStatePaired = "Paired";
// Set after a challenge has been sent, while the token or password is awaited.
inline constexpr std::string_view PairingStateWaitingPassword = "WaitingPassword";

// Random strings of pairing and of the profile handshake.
inline constexpr std::string_view RandomStringAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-/*_";
// Ten characters; RandomStringAlphabet has 67 characters and includes none of '|', '~', '$', '#'
// or ';', so a random string fits inside one command field.
inline constexpr int RandomStringLength = 10;

// --- Network transport ------------------------------------------------------

inline constexpr std::string_view BroadcastAddressV4 = "255.255.255.255";
// Used by BroadcastData in place of BroadcastAddressV4 when the server's IP version is IPv6.
inline constexpr std::string_view BroadcastAddressV6 = "0:0:0:0:0:0:255.255.255.255";
inline constexpr std::string_view MulticastGroupV4 = "239.192.2.204";
inline constexpr std::string_view MulticastGroupV6 = "FF08:0:0:0:0:0:0:2CC";
// Texts of the IP versions, spelled like the enumerator names.
inline constexpr std::string_view IPVersionNameV4 = "IP_IPv4";
inline constexpr std::string_view IPVersionNameV6 = "IP_IPv6";

// Manager commands and discovery: TCP server and UDP/multicast share one port.
inline constexpr int ManagerPortFirst = 2020;
// Twenty ports, 2020 to 2039 inclusive, so a datagram sent over the whole range goes out twenty
// times.
inline constexpr int ManagerPortLast = 2039;
// Profile connections of the TCP protocol.
inline constexpr int ProfilePortFirst = 2040;
// Seventy-one ports, so NetworkMaxConnections comes to 2110 - 2040 + 1 = 71.
inline constexpr int ProfilePortLast = 2110;
inline constexpr int NetworkMaxConnections = ProfilePortLast - ProfilePortFirst + 1;
// In milliseconds, just under three seconds.
inline constexpr int NetworkAutomaticTimeoutMs = 2900;

// --- Profile connection handshake -------------------------------------------

inline constexpr std::string_view HandshakeOk = "Ok";
// Same text as ProfCmdError.
inline constexpr std::string_view HandshakeError = "Error";

// --- Profile commands and notifications -------------------------------------

// Requests.
inline constexpr std::string_view ProfCmdConProfil = "CON_PROFIL";
// Each request word is ten characters long: three letters, an underscore and six letters. Reply
// words differ in length.
inline constexpr std::string_view ProfCmdRevProfil = "REV_PROFIL";
inline constexpr std::string_view ProfCmdDisProfil = "DIS_PROFIL";
inline constexpr std::string_view ProfCmdSndString = "SND_STRING";
inline constexpr std::string_view ProfCmdSndStream = "SND_STREAM";
inline constexpr std::string_view ProfCmdGetAction = "GET_ACTION";
inline constexpr std::string_view ProfCmdGetResrcs = "GET_RESRCS";
inline constexpr std::string_view ProfCmdGetResval = "GET_RESVAL";
inline constexpr std::string_view ProfCmdSubResour = "SUB_RESOUR";
inline constexpr std::string_view ProfCmdUnsResour = "UNS_RESOUR";
inline constexpr std::string_view ProfCmdRunAction = "RUN_ACTION";
inline constexpr std::string_view ProfCmdRunAsnact = "RUN_ASNACT";
inline constexpr std::string_view ProfCmdGetActasy = "GET_ACTASY";

// Replies.
inline constexpr std::string_view ProfCmdResOkcon = "RES_OKCON";
inline constexpr std::string_view ProfCmdResErcon = "RES_ERCON";
inline constexpr std::string_view ProfCmdResBadcom = "RES_BADCOM";
inline constexpr std::string_view ProfCmdResStrgcnt = "RES_STRGCNT";
inline constexpr std::string_view ProfCmdResErrstcn = "RES_ERRSTCN";
inline constexpr std::string_view ProfCmdSndStrok = "SND_STROK";
inline constexpr std::string_view ProfCmdResStrcnt = "RES_STRCNT";
inline constexpr std::string_view ProfCmdResErrscn = "RES_ERRSCN";
inline constexpr std::string_view ProfCmdResGetact = "RES_GETACT";
inline constexpr std::string_view ProfCmdResGetres = "RES_GETRES";
inline constexpr std::string_view ProfCmdResGetval = "RES_GETVAL";
inline constexpr std::string_view ProfCmdResSubscr = "RES_SUBSCR";
inline constexpr std::string_view ProfCmdResUnknown = "RES_UNKNOWN";
inline constexpr std::string_view ProfCmdResUnsubs = "RES_UNSUBS";
inline constexpr std::string_view ProfCmdResAlive = "RES_ALIVE";
inline constexpr std::string_view ProfCmdResRunoki = "RES_RUNOKI";
inline constexpr std::string_view ProfCmdResRunerr = "RES_RUNERR";
inline constexpr std::string_view ProfCmdResActasy = "RES_ACTASY";
// What a failed receive yields in place of a command.
inline constexpr std::string_view ProfCmdError = "Error";

// Notifications, carried by CmdNotification.
inline constexpr std::string_view ProfCmdNotUpdres = "NOT_UPDRES";
inline constexpr std::string_view ProfCmdNotUpdpro = "NOT_UPDPRO";
inline constexpr std::string_view ProfCmdNotActend = "NOT_ACTEND";
inline constexpr std::string_view ProfCmdNotSndres = "NOT_SNDRES";

// Booleans in notification data.
inline constexpr std::string_view BoolTextTrue = "-1";
// Booleans are written as "-1" for true and "0" for false, not "1".
inline constexpr std::string_view BoolTextFalse = "0";

// JSON members of resources and actions.
inline constexpr std::string_view JsonResourceType = "ResourceType";
// JSON member names, case included.
inline constexpr std::string_view JsonDataType = "DataType";
inline constexpr std::string_view JsonValue = "Value";
inline constexpr std::string_view JsonActionEnabled = "ActionEnabled";
inline constexpr std::string_view JsonActionCaption = "ActionCaption";
inline constexpr std::string_view JsonActionHint = "ActionHint";

// --- Bluetooth --------------------------------------------------------------

inline constexpr std::string_view BTServerBaseUUID = "{00000000-62AA-0000-BBBF-BF3E3BBB1374}";
inline constexpr std::string_view TetheringBTBaseUUID = "{00000000-62CC-0000-BBBF-BF3E3BBB1374}";
// Name prefixes of Bluetooth sockets: one for the server socket and one for a redirected socket.
inline constexpr std::string_view BTServerSocketPrefix = "BTServer_";
inline constexpr std::string_view BTRedirectedSocketPrefix = "Redirected_";
// Replies of the redirect exchange.
inline constexpr std::string_view BTReplyOk = "ok";
inline constexpr std::string_view BTReplyError = "error";
inline constexpr std::string_view BTReplyNotFound = "not found";
// The reply that confirms a redirected read; its exact wording is part of the exchange.
inline constexpr std::string_view BTReplyRedirectedRead = "ok, redirected readed";

// --- Log lines: Manager (info records) --------------------------------------

inline constexpr std::string_view LogCreateArrayString =
    "TTetheringManagerInfoHelper.CreateArrayString(\"%s\", \"%s\", \"%s\")=\"%s\"";
// Takes three inputs and then the result.
inline constexpr std::string_view LogMergeArrayString =
    "TTetheringManagerInfoHelper.MergeArrayString(\"%s\", \"%s\") = \"%s\"";
// Takes two inputs; LogMergeManagerInfoResult adds the result as a third.
inline constexpr std::string_view LogMergeManagerInfo =
    "TTetheringManagerInfoHelper.MergeManagerInfo(\"%s\", \"%s\")";
inline constexpr std::string_view LogMergeManagerInfoResult =
    "TTetheringManagerInfoHelper.MergeManagerInfo(\"%s\", \"%s\") = \"%s\"";

// --- Log lines: Adapter (manager protocol, network adapters) ----------------

// Connection, version, manager text, state name, command text.
inline constexpr std::string_view LogCommIn = "In(%s): %d: %s: %s -> %s";
// Takes the connection, the pairing state name after handling and the masked answer; LogCommSend
// takes the same fields for a command that is sent at once.
inline constexpr std::string_view LogCommOut = "Out(%s): state: %s; Resp: <%s>";
inline constexpr std::string_view LogCommSend = "Send(%s): state: %s; Resp: <%s>";
// LogNetIn takes four fields and LogNetOut takes three.
inline constexpr std::string_view LogNetIn = "Net-In(%s): %s: %s -> %s";
inline constexpr std::string_view LogNetOut = "Net-Out(%s): state: %s; Resp: %s";
inline constexpr std::string_view LogCreatedAdapterV4 = "Created TTetheringNetworkAdapterV4(%s)";
inline constexpr std::string_view LogCreatedAdapterMulticast =
    "Created TTetheringNetworkAdapterMulticast(%s)";

// --- Log lines: Protocol ----------------------------------------------------

inline constexpr std::string_view LogProtocolReceived = "Protocol Received: <%s>";
// The protocol text is shown in angle brackets, so leading and trailing spaces stay visible.
inline constexpr std::string_view LogProtocolSent = "Protocol Sent: <%s>";

// --- Log lines: Comm (channels and server channels) -------------------------

inline constexpr std::string_view LogCommReadData = "TTetheringCustomComm.ReadData: \"%s\"";
// Takes the data text of the channel's read or write.
inline constexpr std::string_view LogCommWriteData = "TTetheringCustomComm.WriteData: \"%s\"";
// Takes the connection and the data text.
inline constexpr std::string_view LogDoReadData = "DoReadData(%s): \"%s\"";
inline constexpr std::string_view LogDoWriteData = "DoWriteData(%s): \"%s\"";
// Takes the connection sought.
inline constexpr std::string_view LogServerGetComm = "** -> TTetheringNetworkServerComm.GetComm(%s)";
// Takes the host as given, which is empty for a broadcast, and the data text.
inline constexpr std::string_view LogBroadcastData = "** UDP ** BroadcastData to \"%s\":  \"%s\"";
// LogUDPReadIn takes only the sender's IP, while LogUDPReadOut takes the full connection string,
// which is empty when the datagram was not delivered.
inline constexpr std::string_view LogUDPReadIn = "IN -> DoUDPRead \"%s\":  \"%s\"";
inline constexpr std::string_view LogUDPReadOut = "OUT -> DoUDPRead \"%s\":  \"%s\"";
inline constexpr std::string_view LogMulticastData = "MulticastData to \"%s\":  \"%s\"";
// Sender IP, sender port, data.
inline constexpr std::string_view LogMulticastReadIn = "IN  -> DoMulticastRead \"%s$%s\":  \"%s\"";
// Takes the sender's connection string as one field, whereas LogMulticastReadIn takes its parts.
inline constexpr std::string_view LogMulticastReadOut = "OUT -> DoMulticastRead \"%s\":  \"%s\"";

// --- Log lines: CommThread (network communication threads) ------------------

inline constexpr std::string_view LogCreatingMulticastThread =
    "Creating TTetheringNetworkManagerCommunicationThread_Multicast(%s)";
// LogCreatingMulticastThread and LogCreatedMulticastThread take the same argument, one before
// creation and one after.
inline constexpr std::string_view LogCreatedMulticastThread =
    "Created TTetheringNetworkManagerCommunicationThread_Multicast(%s)";
// The start and stop listening lines take no argument.
inline constexpr std::string_view LogUDPStartListening =
    "TTetheringNetworkManagerCommunicationThread_UDP.StartListening";
inline constexpr std::string_view LogUDPStopListening =
    "TTetheringNetworkManagerCommunicationThread_UDP.StopListening";
inline constexpr std::string_view LogMulticastStartListening =
    "TTetheringNetworkManagerCommunicationThread_Multicast.StartListening";
// Filled with LogTrue or LogFalse.
inline constexpr std::string_view LogMulticastStartListeningResult =
    "TTetheringNetworkManagerCommunicationThread_Multicast.StartListening: %s";
inline constexpr std::string_view LogMulticastStopListening =
    "TTetheringNetworkManagerCommunicationThread_Multicast.StopListening";
inline constexpr std::string_view LogTrue = "True";
inline constexpr std::string_view LogFalse = "False";
// Takes the connection.
inline constexpr std::string_view LogTCPOnExecute = "TCP OnExecute \"%s\"";
// Takes the connection and the data.
inline constexpr std::string_view LogDoOnReceiveData = "DoOnReceiveData(\"%s\") Data: \"%s\"";
inline constexpr std::string_view LogUpdatingConnectionString =
    "DoOnReceiveData Updating Connection string to: \"%s\"";
// Takes the enqueued command text.
inline constexpr std::string_view LogEnqueueCommand = "DoOnReceiveData - Enqueue Command: \"%s\"";

// --- Log lines: Profile -----------------------------------------------------

inline constexpr std::string_view LogAddConnectedProfile = "AddConnectedProfile: \"%s\"";
// Profile info text, protocol type, adapter type.
inline constexpr std::string_view LogGetConnectionTo = "GetConnectionTo(\"%s\", \"%s\", \"%s\")";
// Adds the chosen connection after the three inputs.
inline constexpr std::string_view LogGetConnectionToResult =
    "GetConnectionTo(\"%s\", \"%s\", \"%s\") -> \"%s\"";

}  // namespace tether
